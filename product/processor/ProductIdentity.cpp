// The product's identity, handed to the framework. The version is the project's (CMake); the
// settings file and the page table are named after the product.
#include "framework/core/ProductIdentity.h"

#include "platform/aax/AaxTypes.h"
#include "product/processor/ProductNames.h"

const ProductIdentity& productIdentity()
{
    static const ProductIdentity identity = []
    {
        ProductIdentity id;
        id.name = productNames::name;
        id.maker = productNames::maker;
        id.makerAbbreviation = productNames::makerAbbreviation;
        id.settingsFileName = id.name + ".conf";
        id.version = KESTRUM_PRODUCT_VERSION;
        id.pageTableFile = id.name + ".xml";
        id.aaxCategory = aax::Category::eq | aax::Category::effect;
        id.aaxManufacturerCode = aax::fourCC ("Vlml");
        id.aaxProductCode = aax::fourCC ("Vl75");
        return id;
    }();
    return identity;
}
