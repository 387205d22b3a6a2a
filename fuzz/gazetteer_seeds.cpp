// Seeds for fuzz_gazetteer, written into the folder given: small valid place
// lists near the positions the target looks up, and copies of them with one
// section or one index damaged, so the fuzzer starts past the header checks.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gazetteer/gazetteer_writer.hpp"
#include "models/intelligence/gazetteer_format.hpp"

namespace {

using lumarex::GazetteerSection;

std::uint32_t read32(const std::string& bytes, std::size_t at) {
  return lumarex::gazetteerLoad32(reinterpret_cast<const unsigned char*>(bytes.data()) + at);
}
void write32(std::string& bytes, std::size_t at, std::uint32_t value) {
  lumarex::gazetteerStore32(reinterpret_cast<unsigned char*>(bytes.data()) + at, value);
}

lumarex::GazetteerWriterInput places() {
  lumarex::GazetteerWriterInput input;
  input.countries = {{"RO", "Romania"}, {"A", ""}, {"AU", "Australia"}};
  input.regions = {{"Constanța", 0}, {"", 1}, {"New South Wales", 2}};
  const double spots[][2] = {{44.17, 28.64}, {-33.87, 151.21}, {89.9, 10}, {0.5, 179.95}, {0.5, -179.95}};
  std::uint64_t id = 0;
  for (const auto& [lat, lon] : spots) {
    for (int i = 0; i < 4; ++i) {
      input.places.push_back({++id, lat + 0.01 * i, lon - 0.02 * i, "place " + std::to_string(id),
                              static_cast<std::uint16_t>(id % 4 == 0 ? lumarex::kGazetteerNoRegion : id % 3),
                              static_cast<std::uint8_t>(id * 24 % 256)});
    }
  }
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_gazetteer_seeds FOLDER\n");
    return 64;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  std::vector<std::pair<std::string, std::string>> seeds;
  const std::string good = lumarex::writeGazetteer(places());
  seeds.emplace_back("good", good);
  seeds.emplace_back("empty", lumarex::writeGazetteer({}));
  for (int i = 0; i < lumarex::kGazetteerSectionCount; ++i) {
    const std::size_t entry = 24 + 8 * static_cast<std::size_t>(i);
    const std::string name(lumarex::gazetteerSectionName(static_cast<GazetteerSection>(i)));
    std::string shifted = good;
    write32(shifted, entry, read32(good, entry) + 4);
    seeds.emplace_back("shifted-" + name, shifted);
    std::string shorter = good;
    write32(shorter, entry + 4, read32(good, entry + 4) - 1);
    seeds.emplace_back("shorter-" + name, shorter);
    // Every element of the section set to a large value: indexes out of
    // range, offsets past the pool.
    std::string filled = good;
    const std::uint32_t offset = read32(good, entry);
    for (std::uint32_t at = offset; at < offset + read32(good, entry + 4); ++at) filled[at] = '\xf7';
    seeds.emplace_back("filled-" + name, filled);
  }
  for (const auto& [name, bytes] : seeds) {
    std::ofstream(folder / ("seed-" + name), std::ios::binary) << bytes;
  }
  return 0;
}
