#pragma once
// The numbers shared by an AAX host and a plug-in bundle: result codes, property ids, stem formats,
// categories, meter and parameter descriptions, and the algorithm-context layout. Plain C++ only:
// these cross the bundle boundary, so nothing here may depend on JUCE.

#include <cstdint>

using AAX_Result = int32_t;

constexpr AAX_Result AAX_SUCCESS = 0;
constexpr AAX_Result AAX_ERROR_INVALID_PARAMETER_ID = -20001;
constexpr AAX_Result AAX_ERROR_INVALID_CHUNK_ID = -20002;
constexpr AAX_Result AAX_ERROR_NULL_OBJECT = -20004;
constexpr AAX_Result AAX_ERROR_INVALID_ARGUMENT = -20005;
constexpr AAX_Result AAX_ERROR_INCORRECT_CONTEXT = -20006;
constexpr AAX_Result AAX_ERROR_UNSUPPORTED_LAYOUT = -20007;
constexpr AAX_Result AAX_ERROR_BUSY = -20008;

namespace aax
{
/** A four-character code, first character in the most significant byte. */
constexpr int32_t fourCC (const char (&c)[5])
{
    return (int32_t) (((uint32_t) (uint8_t) c[0] << 24) | ((uint32_t) (uint8_t) c[1] << 16)
                      | ((uint32_t) (uint8_t) c[2] << 8) | (uint32_t) (uint8_t) c[3]);
}

/** Version of this layer; the host refuses a bundle whose major version (upper 32 bits) differs. */
constexpr uint64_t layerVersion = (uint64_t { 2 } << 32) | 0;
constexpr uint32_t layerMajorVersion (uint64_t version) { return (uint32_t) (version >> 32); }
} // namespace aax

/** Property ids of a property map. */
enum AAX_EProperty : int32_t
{
    AAX_eProperty_ManufacturerID = 11,
    AAX_eProperty_ProductID = 12,
    AAX_eProperty_PlugInID_Native = 13,
    AAX_eProperty_PlugInID_AudioSuite = 14,
    AAX_eProperty_InputStemFormat = 51,
    AAX_eProperty_OutputStemFormat = 52,
    AAX_eProperty_CanBypass = 60,
    AAX_eProperty_SupportsSideChainInput = 116,
    AAX_eProperty_Meter_Type = 200,
    AAX_eProperty_Meter_Orientation = 201,
    AAX_eProperty_Constraint_MultiMonoSupport = 304
};

namespace aax
{
/** A stem format code: format index × 65536 + channel count. */
constexpr int32_t stemFormat (int32_t index, int32_t channels) { return index * 65536 + channels; }
constexpr int32_t stemFormatIndex (int32_t format) { return format >> 16; }
constexpr int32_t stemFormatChannels (int32_t format) { return format & 0xFFFF; }

namespace StemFormat
{
constexpr int32_t mono = stemFormat (0, 1);
constexpr int32_t stereo = stemFormat (1, 2);
constexpr int32_t lcr = stemFormat (2, 3);
constexpr int32_t lcrs = stemFormat (3, 4);
constexpr int32_t quad = stemFormat (4, 4);
constexpr int32_t s5_0 = stemFormat (5, 5);
constexpr int32_t s5_1 = stemFormat (6, 6);
constexpr int32_t s6_0 = stemFormat (7, 6);
constexpr int32_t s6_1 = stemFormat (8, 7);
constexpr int32_t s7_0_SDDS = stemFormat (9, 7);
constexpr int32_t s7_1_SDDS = stemFormat (10, 8);
constexpr int32_t s7_0_DTS = stemFormat (11, 7);
constexpr int32_t s7_1_DTS = stemFormat (12, 8);
constexpr int32_t s7_0_2 = stemFormat (20, 9);
constexpr int32_t s7_1_2 = stemFormat (13, 10);
constexpr int32_t ambi1 = stemFormat (14, 4);
constexpr int32_t ambi2 = stemFormat (18, 9);
constexpr int32_t ambi3 = stemFormat (19, 16);
constexpr int32_t none = stemFormat (-100, 0);
} // namespace StemFormat

/** Plug-in category bits. */
namespace Category
{
constexpr uint32_t eq = 0x1;
constexpr uint32_t effect = 0x2000;
} // namespace Category

/** Meter types (values of AAX_eProperty_Meter_Type) and orientation. */
namespace MeterType
{
constexpr int32_t input = 0, output = 1, compressorLimiter = 2, expanderGate = 3, analysis = 4, other = 5;
}
constexpr int32_t meterOrientationDefault = 1;

/** Host parameter types and orientation bits. */
enum class ParameterType : int32_t
{
    continuous = 0,
    discrete = 1
};

namespace Orientation
{
constexpr int32_t standard = 0;
constexpr int32_t rightMinLeftMax = 0x1;
constexpr int32_t topMinBottomMax = 0x2;
constexpr int32_t rotaryRightMinLeftMax = 0x10;
} // namespace Orientation

/** Resource types of an effect. */
constexpr int32_t resourcePageTable = 1;

/** Ids of the creation procedures an effect registers, and the class ids of the class factory. */
constexpr int32_t procCreateEffectParameters = 0;
constexpr int32_t procCreateEffectView = 1;

/** The host's feature information about stem formats: its support level, and per format code
    (the property id) a support answer. */
constexpr uint32_t featureStemFormat = fourCC ("Stem");
constexpr int32_t supportLevelByProperty = 4;
constexpr int32_t supportSupported = 2;
constexpr int32_t supportUnsupported = 1;

/** What a field of the algorithm context holds. */
enum class FieldKind : int32_t
{
    audioIn,       ///< const float* const*: one pointer per input channel
    audioOut,      ///< float* const*: one pointer per output channel
    bufferLength,  ///< const int32_t*: frames in this call
    dataInPort,    ///< const void*: the port's bytes, written by the host from posted packets
    privateData,   ///< void*: a host-owned block the instance initialises (resetFieldData)
    meterTaps,     ///< float*: one value per meter, written by the process procedure
    sideChainIn,   ///< const float* const*: one channel pointer, null while nothing is connected
    auxOutputStem  ///< float* const*: one pointer per channel of the stem
};

constexpr int maxContextFields = 32;

/** One processing instance's fields, indexed as its component registered them. */
struct AlgorithmContext
{
    void* fields[maxContextFields] = {};
};

using ProcessProc = void (*) (AlgorithmContext* const* begin, AlgorithmContext* const* end);

/** Creates an object of the class a creation procedure registers (see procCreate...). */
using CreationProc = void* (*) ();
} // namespace aax
