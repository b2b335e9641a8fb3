#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The MetricsListen fuzz target's seed files, run in every test build.
TEST(ListenAddressFuzzCorpus, EverySeedReadsBackTheSame) {
    RunSeedCorpus(QStringLiteral(BRINDLECOVE_LISTEN_ADDRESS_CORPUS), LLVMFuzzerTestOneInput);
}

} // namespace
