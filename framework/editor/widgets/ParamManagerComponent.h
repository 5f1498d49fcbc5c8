#pragma once
#include <juce_graphics/juce_graphics.h>

class Parameter;

/**
    What a widget needs to be bound to one framework parameter by its index in the processor's
    list, plus the two decorations the framework's rotary widgets can draw over themselves.
    The parameter is not owned; an index of -1 means nothing is bound.
*/
class ParamManagerComponent
{
public:
    virtual ~ParamManagerComponent() = default;

    virtual void attachParameter (Parameter* p, int index) = 0;

    Parameter* parameter = nullptr;
    int parameterIndex = -1;
    bool showDisc = false;
    juce::Colour discColour { 0xff000000 };
    bool showPointer = false;
    /** Where the pointer sits along the sweep, 0..1. */
    float pointerPosition = 0.5f;
};
