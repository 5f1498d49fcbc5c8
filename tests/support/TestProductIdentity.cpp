// Tests of the framework without the product stand in for it with the identity a plug-in would
// define.
#include "framework/core/ProductIdentity.h"

#include "platform/aax/AaxTypes.h"

const ProductIdentity& productIdentity()
{
    static const ProductIdentity identity { "VLM Kestrum", "Velmora Labs", "VLM", "VLM Kestrum.conf", "1.0.8",
                                            "VLM Kestrum.xml", aax::Category::eq | aax::Category::effect,
                                            aax::fourCC ("Vlml"), aax::fourCC ("Vl75") };
    return identity;
}
