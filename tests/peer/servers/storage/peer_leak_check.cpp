#include <gtest/gtest.h>

#include "servers/storage/peer_process.hpp"

namespace lumarex::testing {
namespace {

// At the end of the program no peer process, nor anything a peer started,
// may still live: a peer a test forgot to stop ends with its fixture, and
// what is left here is a leak. It is reported and then ended.
class PeerLeakCheck : public ::testing::Environment {
 public:
  void TearDown() override {
    for (const auto& leaked : livePeerProcesses()) ADD_FAILURE() << "a peer process outlived its test: " << leaked;
    endPeerProcesses();
  }
};

const auto* const kLeakCheck = ::testing::AddGlobalTestEnvironment(new PeerLeakCheck);

}  // namespace
}  // namespace lumarex::testing
