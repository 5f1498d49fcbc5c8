#pragma once
// The web pages and the support e-mail that the preferences page opens. The maker's and the
// product's names come from the product identity.
#include <juce_core/juce_core.h>

namespace preferencesLinks
{
/** The maker's web host, for example "velmoralabs.com". */
juce::String makerDomain();
/** The product page: "/<product-name>/" on the maker's website. */
juce::String productPage();
/** The online manual: "/<product-name>-manual/" on the maker's documentation site. */
juce::String manual();
/** The bug-report page: "/fill-a-bug-report/" on the maker's website. */
juce::String bugReport();
juce::String facebook();
juce::String twitter();
/** A new support e-mail: "mailto:" the support address, with the subject "Technical support for"
    and the product name, percent-encoded. */
juce::String supportMail();
/** The video tutorial has no address: its button opens nothing. */
juce::String videoTutorial();
} // namespace preferencesLinks
