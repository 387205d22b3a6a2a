/*
 * Turns a TIFF or EXIF tag number into its name, given the group of the directory the tag was met
 * in. The names sit in constant tables sorted by number; exifTagName picks a table by group and
 * searches it by halves. One number can mean different things in different groups, so a lookup
 * needs both. A compile-time check keeps the tables in the order the search relies on. There is no
 * mutable state, and the views handed out point at string literals, so they stay valid for the
 * life of the program.
 */
#include "media/metadata/exif_tag_names.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace lumarex::metadata {
namespace {

using Entry = std::pair<std::uint16_t, std::string_view>;

// TIFF 6.0 and EXIF 2.32 tags of IFD0, IFD1 and the Exif IFD, sorted by
// number. 0xA002 and 0xA003 keep the names the capture readers look up.
constexpr auto kMainTags = std::to_array<Entry>({
    {0x000B, "ProcessingSoftware"},
    {0x00FE, "NewSubfileType"},
    {0x00FF, "SubfileType"},
    {0x0100, "ImageWidth"},
    {0x0101, "ImageLength"},
    {0x0102, "BitsPerSample"},
    {0x0103, "Compression"},
    {0x0106, "PhotometricInterpretation"},
    {0x0107, "Thresholding"},
    {0x0108, "CellWidth"},
    {0x0109, "CellLength"},
    {0x010A, "FillOrder"},
    {0x010D, "DocumentName"},
    {0x010E, "ImageDescription"},
    {0x010F, "Make"},
    {0x0110, "Model"},
    {0x0111, "StripOffsets"},
    {0x0112, "Orientation"},
    {0x0115, "SamplesPerPixel"},
    {0x0116, "RowsPerStrip"},
    {0x0117, "StripByteCounts"},
    {0x0118, "MinSampleValue"},
    {0x0119, "MaxSampleValue"},
    {0x011A, "XResolution"},
    {0x011B, "YResolution"},
    {0x011C, "PlanarConfiguration"},
    {0x011D, "PageName"},
    {0x011E, "XPosition"},
    {0x011F, "YPosition"},
    {0x0120, "FreeOffsets"},
    {0x0121, "FreeByteCounts"},
    {0x0122, "GrayResponseUnit"},
    {0x0123, "GrayResponseCurve"},
    {0x0124, "T4Options"},
    {0x0125, "T6Options"},
    {0x0128, "ResolutionUnit"},
    {0x0129, "PageNumber"},
    {0x012D, "TransferFunction"},
    {0x0131, "Software"},
    {0x0132, "DateTime"},
    {0x013B, "Artist"},
    {0x013C, "HostComputer"},
    {0x013D, "Predictor"},
    {0x013E, "WhitePoint"},
    {0x013F, "PrimaryChromaticities"},
    {0x0140, "ColorMap"},
    {0x0141, "HalftoneHints"},
    {0x0142, "TileWidth"},
    {0x0143, "TileLength"},
    {0x0144, "TileOffsets"},
    {0x0145, "TileByteCounts"},
    {0x014C, "InkSet"},
    {0x014D, "InkNames"},
    {0x014E, "NumberOfInks"},
    {0x0150, "DotRange"},
    {0x0151, "TargetPrinter"},
    {0x0152, "ExtraSamples"},
    {0x0153, "SampleFormat"},
    {0x0154, "SMinSampleValue"},
    {0x0155, "SMaxSampleValue"},
    {0x0156, "TransferRange"},
    {0x0200, "JPEGProc"},
    {0x0201, "JPEGInterchangeFormat"},
    {0x0202, "JPEGInterchangeFormatLength"},
    {0x0203, "JPEGRestartInterval"},
    {0x0205, "JPEGLosslessPredictors"},
    {0x0206, "JPEGPointTransforms"},
    {0x0207, "JPEGQTables"},
    {0x0208, "JPEGDCTables"},
    {0x0209, "JPEGACTables"},
    {0x0211, "YCbCrCoefficients"},
    {0x0212, "YCbCrSubSampling"},
    {0x0213, "YCbCrPositioning"},
    {0x0214, "ReferenceBlackWhite"},
    {0x8298, "Copyright"},
    {0x829A, "ExposureTime"},
    {0x829D, "FNumber"},
    {0x8769, "ExifOffset"},
    {0x8822, "ExposureProgram"},
    {0x8824, "SpectralSensitivity"},
    {0x8825, "GPSInfo"},
    {0x8827, "PhotographicSensitivity"},
    {0x8828, "OECF"},
    {0x8830, "SensitivityType"},
    {0x8831, "StandardOutputSensitivity"},
    {0x8832, "RecommendedExposureIndex"},
    {0x8833, "ISOSpeed"},
    {0x8834, "ISOSpeedLatitudeyyy"},
    {0x8835, "ISOSpeedLatitudezzz"},
    {0x9000, "ExifVersion"},
    {0x9003, "DateTimeOriginal"},
    {0x9004, "DateTimeDigitized"},
    {0x9010, "OffsetTime"},
    {0x9011, "OffsetTimeOriginal"},
    {0x9012, "OffsetTimeDigitized"},
    {0x9101, "ComponentsConfiguration"},
    {0x9102, "CompressedBitsPerPixel"},
    {0x9201, "ShutterSpeedValue"},
    {0x9202, "ApertureValue"},
    {0x9203, "BrightnessValue"},
    {0x9204, "ExposureBiasValue"},
    {0x9205, "MaxApertureValue"},
    {0x9206, "SubjectDistance"},
    {0x9207, "MeteringMode"},
    {0x9208, "LightSource"},
    {0x9209, "Flash"},
    {0x920A, "FocalLength"},
    {0x9214, "SubjectArea"},
    {0x927C, "MakerNote"},
    {0x9286, "UserComment"},
    {0x9290, "SubSecTime"},
    {0x9291, "SubSecTimeOriginal"},
    {0x9292, "SubSecTimeDigitized"},
    {0x9400, "Temperature"},
    {0x9401, "Humidity"},
    {0x9402, "Pressure"},
    {0x9403, "WaterDepth"},
    {0x9404, "Acceleration"},
    {0x9405, "CameraElevationAngle"},
    {0xA000, "FlashpixVersion"},
    {0xA001, "ColorSpace"},
    {0xA002, "ExifImageWidth"},
    {0xA003, "ExifImageLength"},
    {0xA004, "RelatedSoundFile"},
    {0xA005, "InteroperabilityOffset"},
    {0xA20B, "FlashEnergy"},
    {0xA20C, "SpatialFrequencyResponse"},
    {0xA20E, "FocalPlaneXResolution"},
    {0xA20F, "FocalPlaneYResolution"},
    {0xA210, "FocalPlaneResolutionUnit"},
    {0xA214, "SubjectLocation"},
    {0xA215, "ExposureIndex"},
    {0xA217, "SensingMethod"},
    {0xA300, "FileSource"},
    {0xA301, "SceneType"},
    {0xA302, "CFAPattern"},
    {0xA401, "CustomRendered"},
    {0xA402, "ExposureMode"},
    {0xA403, "WhiteBalance"},
    {0xA404, "DigitalZoomRatio"},
    {0xA405, "FocalLengthIn35mmFilm"},
    {0xA406, "SceneCaptureType"},
    {0xA407, "GainControl"},
    {0xA408, "Contrast"},
    {0xA409, "Saturation"},
    {0xA40A, "Sharpness"},
    {0xA40B, "DeviceSettingDescription"},
    {0xA40C, "SubjectDistanceRange"},
    {0xA420, "ImageUniqueID"},
    {0xA430, "CameraOwnerName"},
    {0xA431, "BodySerialNumber"},
    {0xA432, "LensSpecification"},
    {0xA433, "LensMake"},
    {0xA434, "LensModel"},
    {0xA435, "LensSerialNumber"},
    {0xA460, "CompositeImage"},
    {0xA461, "SourceImageNumberOfCompositeImage"},
    {0xA462, "SourceExposureTimesOfCompositeImage"},
    {0xA500, "Gamma"},
});

// GPS numbers start from 0 and overlap the main table's: 0x000B is "GPSDOP" here but
// "ProcessingSoftware" in kMainTags. Merging the two tables would make such numbers ambiguous.
constexpr auto kGpsTags = std::to_array<Entry>({
    {0x0000, "GPSVersionID"},       {0x0001, "GPSLatitudeRef"},
    {0x0002, "GPSLatitude"},        {0x0003, "GPSLongitudeRef"},
    {0x0004, "GPSLongitude"},       {0x0005, "GPSAltitudeRef"},
    {0x0006, "GPSAltitude"},        {0x0007, "GPSTimeStamp"},
    {0x0008, "GPSSatellites"},      {0x0009, "GPSStatus"},
    {0x000A, "GPSMeasureMode"},     {0x000B, "GPSDOP"},
    {0x000C, "GPSSpeedRef"},        {0x000D, "GPSSpeed"},
    {0x000E, "GPSTrackRef"},        {0x000F, "GPSTrack"},
    {0x0010, "GPSImgDirectionRef"}, {0x0011, "GPSImgDirection"},
    {0x0012, "GPSMapDatum"},        {0x0013, "GPSDestLatitudeRef"},
    {0x0014, "GPSDestLatitude"},    {0x0015, "GPSDestLongitudeRef"},
    {0x0016, "GPSDestLongitude"},   {0x0017, "GPSDestBearingRef"},
    {0x0018, "GPSDestBearing"},     {0x0019, "GPSDestDistanceRef"},
    {0x001A, "GPSDestDistance"},    {0x001B, "GPSProcessingMethod"},
    {0x001C, "GPSAreaInformation"}, {0x001D, "GPSDateStamp"},
    {0x001E, "GPSDifferential"},    {0x001F, "GPSHPositioningError"},
});

// These numbers clash with the GPS ones as well: 0x0001 is "InteroperabilityIndex" here and
// "GPSLatitudeRef" there. A new entry goes in at its place by number, not at the end.
constexpr auto kInteroperabilityTags = std::to_array<Entry>({
    {0x0001, "InteroperabilityIndex"},
    {0x0002, "InteroperabilityVersion"},
    {0x1000, "RelatedImageFileFormat"},
    {0x1001, "RelatedImageWidth"},
    {0x1002, "RelatedImageLength"},
});

// Binary search for `tag`. The table must be sorted by number without duplicates, which the
// static_assert below checks. The length is a template parameter, so one function serves tables of
// different sizes.
template <std::size_t N>
std::optional<std::string_view> lookUp(const std::array<Entry, N>& table, std::uint16_t tag) {
  // Finds the first entry whose number is not below `tag`. The comparison takes an entry and a
  // bare number, so no dummy Entry has to be built for the search.
  const auto it = std::lower_bound(table.begin(), table.end(), tag,
                                   [](const Entry& entry, std::uint16_t wanted) { return entry.first < wanted; });
  // For an absent tag lower_bound stops at the next higher number: 0x0104 lands on 0x0106, so the
  // number is compared again. Past the last entry `it` is the end and must not be read, hence the
  // order of the two tests.
  if (it == table.end() || it->first != tag) return std::nullopt;
  return it->second;
}

// Being constexpr, this can run inside the static_assert and costs nothing at run time.
template <std::size_t N>
constexpr bool sortedByNumber(const std::array<Entry, N>& table) {
  // Compares each entry with the one before it. `>=` refuses equal numbers too, since the search
  // would find just the first of them.
  for (std::size_t i = 1; i < N; ++i)
    if (table[i - 1].first >= table[i].first) return false;
  return true;
}
// A misplaced or doubled entry stops the build here instead of making lookups miss at run time. A
// new table must be added to this condition.
static_assert(sortedByNumber(kMainTags) && sortedByNumber(kGpsTags) && sortedByNumber(kInteroperabilityTags));

}  // namespace

// These words form the first part of the tag keys, so changing one changes keys such as "EXIF
// DateTimeOriginal" that are looked up by text.
std::string_view exifGroupName(ExifGroup group) {
  switch (group) {
    case ExifGroup::image:
      return "Image";
    case ExifGroup::exif:
      return "EXIF";
    case ExifGroup::gps:
      return "GPS";
    case ExifGroup::interoperability:
      return "Interoperability";
    case ExifGroup::thumbnail:
      return "Thumbnail";
  }
  // Reached just for a value outside the enumerators. Leaving `default` out of the switch lets the
  // compiler warn when a new group has no name.
  return "Image";
}

std::optional<std::string_view> exifTagName(ExifGroup group, std::uint16_t tag) {
  switch (group) {
    case ExifGroup::gps:
      return lookUp(kGpsTags, tag);
    case ExifGroup::interoperability:
      return lookUp(kInteroperabilityTags, tag);
    // The image, exif and thumbnail groups share one table, so a number has the same name in each
    // of them. The group word in the key keeps them apart, as in "Image XResolution" and
    // "Thumbnail XResolution".
    default:
      return lookUp(kMainTags, tag);
  }
}

}  // namespace lumarex::metadata
