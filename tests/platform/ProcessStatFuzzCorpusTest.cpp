#include "support/FuzzCorpus.h"

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The process state reader's seed files, run through its fuzz target in every test build.
TEST(ProcessStatFuzzCorpus, EverySeedLineReadsWithoutBreakingARule) {
    RunSeedCorpus(QStringLiteral(BRINDLECOVE_PROCESS_STAT_CORPUS), LLVMFuzzerTestOneInput);
}

} // namespace
