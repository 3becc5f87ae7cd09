// The harness's pieces that differ between the two test programs: the
// converter each one runs and what that build shows of an echoed key.
#include "support/run.h"

#include "platform/profile.h"

const char* const kConvert = SONAFEX_CONVERT;

namespace {

constexpr char kEchoMark = '\x01';

}  // namespace

std::string echo(char key) {
    return {kEchoMark, key};
}

std::string forThisBuild(const std::string& out) {
    std::string shown;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != kEchoMark) {
            shown += out[i];
        } else if (++i < out.size() && profile::kIs16Bit) {
            shown += out[i];
        }
    }
    return shown;
}
