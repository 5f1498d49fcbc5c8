#pragma once
// Pictures of what an X server's screen shows, for the tests that judge the editor by it, and
// the pictures they keep beside the other GUI tests' (KESTRUM_TEST_IMAGE_DIR). Header only: only
// the programs that open a display of their own include it.
#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

/** What the screen shows in an area, from the root window. */
inline juce::Image screenArea (Display* display, juce::Rectangle<int> area)
{
    juce::Image picture (juce::Image::RGB, area.getWidth(), area.getHeight(), true);
    auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), (unsigned) area.getWidth(),
                             (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (image == nullptr)
        return picture;
    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            const auto p = XGetPixel (image, x, y);
            picture.setPixelAt (x, y, juce::Colour ((juce::uint8) ((p >> 16) & 0xff), (juce::uint8) ((p >> 8) & 0xff), (juce::uint8) (p & 0xff)));
        }
    XDestroyImage (image);
    return picture;
}

/** Keeps a picture the running test judged, named after it and label. */
inline void keepPicture (const juce::Image& picture, const juce::String& label)
{
    const juce::File pictures (KESTRUM_TEST_IMAGE_DIR);
    pictures.createDirectory();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto file = pictures.getChildFile (juce::String (info->test_suite_name()) + "." + info->name() + "-" + label + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (picture, out);
}
