// Which output of a KMS card the scoreboard takes, on descriptions of cards as the kernel reports
// them: a virtual machine's single output, a Pi 4's two HDMI ports, a television switched on
// after the console chose its mode, outputs that cannot be driven.
#include <gtest/gtest.h>

#include "platform/linux/kms_choice.h"

namespace quadrimo::platform {
namespace {

const KmsMode k1080{1920, 1080, true};
const KmsMode k720{1280, 720, false};
const KmsMode k4k{3840, 2160, false};

struct ChoiceCase {
    const char* name;
    KmsCard card;
    std::optional<KmsOutput> chosen;
};

// Connector ids 30 and 31, encoders 40 and 41, CRTCs 50 and 51, as on a Pi 4's vc4 card.
const ChoiceCase kCases[] = {
    {"TheConsolesPictureIsKeptInItsMode",
     {{{30, true, {k4k, k1080}, 40, {40}}}, {{40, 50, 0b1}}, {{50, k1080}}},
     KmsOutput{0, 0, std::nullopt}},
    {"AnOutputWithoutPictureGetsThePreferredMode",
     {{{30, true, {k720, k1080, k4k}, 0, {40}}}, {{40, 0, 0b1}}, {{50, std::nullopt}}},
     KmsOutput{0, 0, 1}},
    {"WithoutAPreferredModeTheFirst",
     {{{30, true, {k4k, k720}, 0, {40}}}, {{40, 0, 0b1}}, {{50, std::nullopt}}},
     KmsOutput{0, 0, 0}},
    {"AnEncoderOnACrtcThatShowsNothingGetsAMode",
     {{{30, true, {k1080}, 40, {40}}}, {{40, 50, 0b1}}, {{50, std::nullopt}}},
     KmsOutput{0, 0, 0}},
    {"TheFirstPortWithATelevision",
     {{{30, false, {}, 0, {40}}, {31, true, {k720}, 0, {41}}}, {{40, 0, 0b01}, {41, 0, 0b10}},
      {{50, std::nullopt}, {51, std::nullopt}}},
     KmsOutput{1, 1, 0}},
    {"APortWithATelevisionButNoModeIsPassedOver",
     {{{30, true, {}, 0, {40}}, {31, true, {k720}, 41, {41}}}, {{40, 0, 0b01}, {41, 51, 0b10}},
      {{50, std::nullopt}, {51, k720}}},
     KmsOutput{1, 1, std::nullopt}},
    {"ACrtcShowingAnotherPortIsNotTaken",
     {{{30, true, {k1080}, 0, {40}}, {31, true, {k720}, 41, {41}}}, {{40, 0, 0b11}, {41, 50, 0b11}},
      {{50, k720}, {51, std::nullopt}}},
     KmsOutput{0, 1, 0}},
    {"TheSecondEncoderWhenTheFirstHasNoFreeCrtc",
     {{{30, true, {k1080}, 0, {40, 41}}, {31, true, {k720}, 42, {42}}},
      {{40, 0, 0b01}, {41, 0, 0b10}, {42, 50, 0b01}},
      {{50, k720}, {51, std::nullopt}}},
     KmsOutput{0, 1, 0}},
    {"AnEncoderTheCardDoesNotListIsPassedOver",
     {{{30, true, {k1080}, 99, {99, 40}}}, {{40, 0, 0b1}}, {{50, std::nullopt}}},
     KmsOutput{0, 0, 0}},
    {"NoTelevisionAnywhere",
     {{{30, false, {k1080}, 0, {40}}, {31, false, {}, 0, {41}}}, {{40, 0, 0b01}, {41, 0, 0b10}},
      {{50, std::nullopt}, {51, std::nullopt}}},
     std::nullopt},
    {"NoCrtcForTheTelevision",
     {{{30, true, {k1080}, 0, {40}}}, {{40, 0, 0b10}}, {{50, std::nullopt}}},
     std::nullopt},
    {"NoConnectorsAtAll", {}, std::nullopt},
};

class KmsOutputChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(KmsOutputChoice, Takes) {
    const ChoiceCase& c = GetParam();
    const std::optional<KmsOutput> chosen = choose_kms_output(c.card);
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
    if (!chosen) return;
    EXPECT_EQ(chosen->connector, c.chosen->connector);
    EXPECT_EQ(chosen->crtc, c.chosen->crtc);
    EXPECT_EQ(chosen->mode, c.chosen->mode);
}

INSTANTIATE_TEST_SUITE_P(Cards, KmsOutputChoice, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quadrimo::platform
