// The cosine and sine of the 256 frame angles, frame counter times the
// 32-bit float step in double precision, each rounded once to a float. Held
// as data so that no platform's maths library can move a last bit of the
// turn; a test checks every pair against the computed values.
#pragma once

#include "state/state.h"

// Gives the turn of a frame by one array read, with no trigonometry at run time. Row n holds the
// pair for n steps, from no turn in row 0 to one step short of a full turn in row 255, so a
// counter that wraps from 255 to 0 carries on by one more step. The index must stay in
// 0..TURN_FRAMES - 1, as nothing here wraps or checks it. The values are hexadecimal float
// literals, which state each bit of the float exactly. The array takes its length from
// TURN_FRAMES: surplus rows fail to compile, but missing ones would silently become zero pairs.
struct TurnAngle {
    // The rows fill these by position, cosine first, so swapping the two names would still compile
    // and exchange the values in every row. Do not replace a pair by a rounder value or mirror it
    // from another quadrant: the rounded float step makes 64 steps fall just short of a quarter
    // turn, so row 64 has the cosine 0x1.4442d2p-24 (about 7.5e-8) instead of 0, while its sine
    // rounds to 1. The shortfall grows with the frame: the sine in row 128 is twice that. In row
    // 32 the cosine and sine already differ in their last bit, 0x1.6a09e8p-1 against
    // 0x1.6a09e6p-1.
    float cos, sin;
};

// clang-format off
constexpr TurnAngle TURN_ANGLES[TURN_FRAMES] = {
    {0x1p+0f, 0x0p+0f}, {0x1.ffd886p-1f, 0x1.92155ep-6f},  // 0, 1
    {0x1.ff621ep-1f, 0x1.91f65ep-5f}, {0x1.fe9cdap-1f, 0x1.2d5208p-4f},  // 2, 3
    {0x1.fd88dap-1f, 0x1.917a6ap-4f}, {0x1.fc2648p-1f, 0x1.f564e4p-4f},  // 4, 5
    {0x1.fa7558p-1f, 0x1.2c8106p-3f}, {0x1.f8765p-1f, 0x1.5e2144p-3f},  // 6, 7
    {0x1.f6297ep-1f, 0x1.8f8b82p-3f}, {0x1.f38f3ap-1f, 0x1.c0b826p-3f},  // 8, 9
    {0x1.f0a7fp-1f, 0x1.f19f96p-3f}, {0x1.ed740ep-1f, 0x1.111d26p-2f},  // 10, 11
    {0x1.e9f416p-1f, 0x1.294062p-2f}, {0x1.e6288ep-1f, 0x1.4135c8p-2f},  // 12, 13
    {0x1.e2121p-1f, 0x1.58f9a6p-2f}, {0x1.ddb13cp-1f, 0x1.708852p-2f},  // 14, 15
    {0x1.d906bep-1f, 0x1.87de2ap-2f}, {0x1.d4134ep-1f, 0x1.9ef792p-2f},  // 16, 17
    {0x1.ced7bp-1f, 0x1.b5d1p-2f}, {0x1.c954b2p-1f, 0x1.cc66e8p-2f},  // 18, 19
    {0x1.c38b3p-1f, 0x1.e2b5d2p-2f}, {0x1.bd7c0cp-1f, 0x1.f8ba4cp-2f},  // 20, 21
    {0x1.b72834p-1f, 0x1.073878p-1f}, {0x1.b090a6p-1f, 0x1.11eb34p-1f},  // 22, 23
    {0x1.a9b664p-1f, 0x1.1c73b2p-1f}, {0x1.a29a7ap-1f, 0x1.26d054p-1f},  // 24, 25
    {0x1.9b3e06p-1f, 0x1.30ff7ep-1f}, {0x1.93a226p-1f, 0x1.3affa2p-1f},  // 26, 27
    {0x1.8bc808p-1f, 0x1.44cf32p-1f}, {0x1.83b0e2p-1f, 0x1.4e6caap-1f},  // 28, 29
    {0x1.7b5df2p-1f, 0x1.57d692p-1f}, {0x1.72d084p-1f, 0x1.610b74p-1f},  // 30, 31
    {0x1.6a09e8p-1f, 0x1.6a09e6p-1f}, {0x1.610b76p-1f, 0x1.72d082p-1f},  // 32, 33
    {0x1.57d694p-1f, 0x1.7b5df2p-1f}, {0x1.4e6cacp-1f, 0x1.83b0ep-1f},  // 34, 35
    {0x1.44cf34p-1f, 0x1.8bc806p-1f}, {0x1.3affa4p-1f, 0x1.93a224p-1f},  // 36, 37
    {0x1.30ff82p-1f, 0x1.9b3e04p-1f}, {0x1.26d056p-1f, 0x1.a29a7ap-1f},  // 38, 39
    {0x1.1c73b4p-1f, 0x1.a9b662p-1f}, {0x1.11eb36p-1f, 0x1.b090a4p-1f},  // 40, 41
    {0x1.07387ap-1f, 0x1.b72834p-1f}, {0x1.f8ba5p-2f, 0x1.bd7c0ap-1f},  // 42, 43
    {0x1.e2b5d6p-2f, 0x1.c38b2ep-1f}, {0x1.cc66ecp-2f, 0x1.c954b2p-1f},  // 44, 45
    {0x1.b5d104p-2f, 0x1.ced7aep-1f}, {0x1.9ef798p-2f, 0x1.d4134cp-1f},  // 46, 47
    {0x1.87de2ep-2f, 0x1.d906bcp-1f}, {0x1.708856p-2f, 0x1.ddb13ap-1f},  // 48, 49
    {0x1.58f9acp-2f, 0x1.e2121p-1f}, {0x1.4135cep-2f, 0x1.e6288ep-1f},  // 50, 51
    {0x1.294066p-2f, 0x1.e9f414p-1f}, {0x1.111d2ap-2f, 0x1.ed740ep-1f},  // 52, 53
    {0x1.f19fap-3f, 0x1.f0a7fp-1f}, {0x1.c0b83p-3f, 0x1.f38f3ap-1f},  // 54, 55
    {0x1.8f8b8cp-3f, 0x1.f6297cp-1f}, {0x1.5e214ep-3f, 0x1.f8765p-1f},  // 56, 57
    {0x1.2c811p-3f, 0x1.fa7558p-1f}, {0x1.f564f8p-4f, 0x1.fc2646p-1f},  // 58, 59
    {0x1.917a7ep-4f, 0x1.fd88dap-1f}, {0x1.2d521cp-4f, 0x1.fe9cdap-1f},  // 60, 61
    {0x1.91f686p-5f, 0x1.ff621ep-1f}, {0x1.9215bp-6f, 0x1.ffd886p-1f},  // 62, 63
    {0x1.4442d2p-24f, 0x1p+0f}, {-0x1.92150ep-6f, 0x1.ffd886p-1f},  // 64, 65
    {-0x1.91f636p-5f, 0x1.ff621ep-1f}, {-0x1.2d51f4p-4f, 0x1.fe9cdcp-1f},  // 66, 67
    {-0x1.917a56p-4f, 0x1.fd88dap-1f}, {-0x1.f564dp-4f, 0x1.fc2648p-1f},  // 68, 69
    {-0x1.2c80fcp-3f, 0x1.fa7558p-1f}, {-0x1.5e213ap-3f, 0x1.f8765p-1f},  // 70, 71
    {-0x1.8f8b78p-3f, 0x1.f6297ep-1f}, {-0x1.c0b81cp-3f, 0x1.f38f3cp-1f},  // 72, 73
    {-0x1.f19f8cp-3f, 0x1.f0a7fp-1f}, {-0x1.111d2p-2f, 0x1.ed741p-1f},  // 74, 75
    {-0x1.29405ep-2f, 0x1.e9f416p-1f}, {-0x1.4135c4p-2f, 0x1.e6289p-1f},  // 76, 77
    {-0x1.58f9a2p-2f, 0x1.e21212p-1f}, {-0x1.70884ep-2f, 0x1.ddb13cp-1f},  // 78, 79
    {-0x1.87de24p-2f, 0x1.d906bep-1f}, {-0x1.9ef78ep-2f, 0x1.d4134ep-1f},  // 80, 81
    {-0x1.b5d0fap-2f, 0x1.ced7bp-1f}, {-0x1.cc66e4p-2f, 0x1.c954b4p-1f},  // 82, 83
    {-0x1.e2b5cep-2f, 0x1.c38b3p-1f}, {-0x1.f8ba48p-2f, 0x1.bd7c0cp-1f},  // 84, 85
    {-0x1.073876p-1f, 0x1.b72836p-1f}, {-0x1.11eb32p-1f, 0x1.b090a8p-1f},  // 86, 87
    {-0x1.1c73bp-1f, 0x1.a9b664p-1f}, {-0x1.26d052p-1f, 0x1.a29a7cp-1f},  // 88, 89
    {-0x1.30ff7cp-1f, 0x1.9b3e06p-1f}, {-0x1.3affap-1f, 0x1.93a226p-1f},  // 90, 91
    {-0x1.44cf3p-1f, 0x1.8bc80ap-1f}, {-0x1.4e6ca8p-1f, 0x1.83b0e4p-1f},  // 92, 93
    {-0x1.57d69p-1f, 0x1.7b5df4p-1f}, {-0x1.610b72p-1f, 0x1.72d086p-1f},  // 94, 95
    {-0x1.6a09e4p-1f, 0x1.6a09eap-1f}, {-0x1.72d08p-1f, 0x1.610b78p-1f},  // 96, 97
    {-0x1.7b5dfp-1f, 0x1.57d696p-1f}, {-0x1.83b0dep-1f, 0x1.4e6caep-1f},  // 98, 99
    {-0x1.8bc804p-1f, 0x1.44cf36p-1f}, {-0x1.93a222p-1f, 0x1.3affa6p-1f},  // 100, 101
    {-0x1.9b3e02p-1f, 0x1.30ff84p-1f}, {-0x1.a29a78p-1f, 0x1.26d058p-1f},  // 102, 103
    {-0x1.a9b66p-1f, 0x1.1c73b8p-1f}, {-0x1.b090a4p-1f, 0x1.11eb38p-1f},  // 104, 105
    {-0x1.b72832p-1f, 0x1.07387ep-1f}, {-0x1.bd7c08p-1f, 0x1.f8ba56p-2f},  // 106, 107
    {-0x1.c38b2ep-1f, 0x1.e2b5dcp-2f}, {-0x1.c954bp-1f, 0x1.cc66f2p-2f},  // 108, 109
    {-0x1.ced7aep-1f, 0x1.b5d108p-2f}, {-0x1.d4134cp-1f, 0x1.9ef79cp-2f},  // 110, 111
    {-0x1.d906bcp-1f, 0x1.87de32p-2f}, {-0x1.ddb13ap-1f, 0x1.70885cp-2f},  // 112, 113
    {-0x1.e2120ep-1f, 0x1.58f9bp-2f}, {-0x1.e6288ep-1f, 0x1.4135d2p-2f},  // 114, 115
    {-0x1.e9f414p-1f, 0x1.29406cp-2f}, {-0x1.ed740ep-1f, 0x1.111d3p-2f},  // 116, 117
    {-0x1.f0a7eep-1f, 0x1.f19faap-3f}, {-0x1.f38f3ap-1f, 0x1.c0b83ap-3f},  // 118, 119
    {-0x1.f6297cp-1f, 0x1.8f8b96p-3f}, {-0x1.f8764ep-1f, 0x1.5e2158p-3f},  // 120, 121
    {-0x1.fa7558p-1f, 0x1.2c811ap-3f}, {-0x1.fc2646p-1f, 0x1.f5650cp-4f},  // 122, 123
    {-0x1.fd88dap-1f, 0x1.917a92p-4f}, {-0x1.fe9cdap-1f, 0x1.2d523p-4f},  // 124, 125
    {-0x1.ff621ep-1f, 0x1.91f6aep-5f}, {-0x1.ffd886p-1f, 0x1.9216p-6f},  // 126, 127
    {-0x1p+0f, 0x1.4442d2p-23f}, {-0x1.ffd886p-1f, -0x1.9214bcp-6f},  // 128, 129
    {-0x1.ff621ep-1f, -0x1.91f60cp-5f}, {-0x1.fe9cdcp-1f, -0x1.2d51ep-4f},  // 130, 131
    {-0x1.fd88dap-1f, -0x1.917a42p-4f}, {-0x1.fc2648p-1f, -0x1.f564bcp-4f},  // 132, 133
    {-0x1.fa7558p-1f, -0x1.2c80f2p-3f}, {-0x1.f8765p-1f, -0x1.5e213p-3f},  // 134, 135
    {-0x1.f6297ep-1f, -0x1.8f8b6ep-3f}, {-0x1.f38f3cp-1f, -0x1.c0b812p-3f},  // 136, 137
    {-0x1.f0a7f2p-1f, -0x1.f19f82p-3f}, {-0x1.ed741p-1f, -0x1.111d1cp-2f},  // 138, 139
    {-0x1.e9f418p-1f, -0x1.294058p-2f}, {-0x1.e6289p-1f, -0x1.4135bep-2f},  // 140, 141
    {-0x1.e21212p-1f, -0x1.58f99cp-2f}, {-0x1.ddb13ep-1f, -0x1.708848p-2f},  // 142, 143
    {-0x1.d906cp-1f, -0x1.87de2p-2f}, {-0x1.d4135p-1f, -0x1.9ef78ap-2f},  // 144, 145
    {-0x1.ced7b2p-1f, -0x1.b5d0f6p-2f}, {-0x1.c954b4p-1f, -0x1.cc66ep-2f},  // 146, 147
    {-0x1.c38b32p-1f, -0x1.e2b5cap-2f}, {-0x1.bd7c0ep-1f, -0x1.f8ba44p-2f},  // 148, 149
    {-0x1.b72838p-1f, -0x1.073874p-1f}, {-0x1.b090a8p-1f, -0x1.11eb3p-1f},  // 150, 151
    {-0x1.a9b666p-1f, -0x1.1c73aep-1f}, {-0x1.a29a7ep-1f, -0x1.26d05p-1f},  // 152, 153
    {-0x1.9b3e08p-1f, -0x1.30ff7ap-1f}, {-0x1.93a228p-1f, -0x1.3aff9ep-1f},  // 154, 155
    {-0x1.8bc80ap-1f, -0x1.44cf2ep-1f}, {-0x1.83b0e4p-1f, -0x1.4e6ca8p-1f},  // 156, 157
    {-0x1.7b5df6p-1f, -0x1.57d68ep-1f}, {-0x1.72d088p-1f, -0x1.610b7p-1f},  // 158, 159
    {-0x1.6a09eap-1f, -0x1.6a09e2p-1f}, {-0x1.610b7ap-1f, -0x1.72d08p-1f},  // 160, 161
    {-0x1.57d698p-1f, -0x1.7b5deep-1f}, {-0x1.4e6cbp-1f, -0x1.83b0dcp-1f},  // 162, 163
    {-0x1.44cf38p-1f, -0x1.8bc802p-1f}, {-0x1.3affa8p-1f, -0x1.93a22p-1f},  // 164, 165
    {-0x1.30ff86p-1f, -0x1.9b3ep-1f}, {-0x1.26d05ap-1f, -0x1.a29a76p-1f},  // 166, 167
    {-0x1.1c73bap-1f, -0x1.a9b65ep-1f}, {-0x1.11eb3ap-1f, -0x1.b090a2p-1f},  // 168, 169
    {-0x1.07388p-1f, -0x1.b7283p-1f}, {-0x1.f8ba5ap-2f, -0x1.bd7c08p-1f},  // 170, 171
    {-0x1.e2b5ep-2f, -0x1.c38b2cp-1f}, {-0x1.cc66f6p-2f, -0x1.c954aep-1f},  // 172, 173
    {-0x1.b5d10ep-2f, -0x1.ced7acp-1f}, {-0x1.9ef7ap-2f, -0x1.d4134ap-1f},  // 174, 175
    {-0x1.87de38p-2f, -0x1.d906bap-1f}, {-0x1.70886p-2f, -0x1.ddb138p-1f},  // 176, 177
    {-0x1.58f9b4p-2f, -0x1.e2120ep-1f}, {-0x1.4135d6p-2f, -0x1.e6288cp-1f},  // 178, 179
    {-0x1.29407p-2f, -0x1.e9f414p-1f}, {-0x1.111d34p-2f, -0x1.ed740cp-1f},  // 180, 181
    {-0x1.f19fb4p-3f, -0x1.f0a7eep-1f}, {-0x1.c0b842p-3f, -0x1.f38f3ap-1f},  // 182, 183
    {-0x1.8f8bap-3f, -0x1.f6297cp-1f}, {-0x1.5e2162p-3f, -0x1.f8764ep-1f},  // 184, 185
    {-0x1.2c8124p-3f, -0x1.fa7556p-1f}, {-0x1.f5652p-4f, -0x1.fc2646p-1f},  // 186, 187
    {-0x1.917aa8p-4f, -0x1.fd88dap-1f}, {-0x1.2d5244p-4f, -0x1.fe9cdap-1f},  // 188, 189
    {-0x1.91f6d8p-5f, -0x1.ff621ep-1f}, {-0x1.921652p-6f, -0x1.ffd886p-1f},  // 190, 191
    {-0x1.e6643ap-23f, -0x1p+0f}, {0x1.92146cp-6f, -0x1.ffd886p-1f},  // 192, 193
    {0x1.91f5e4p-5f, -0x1.ff621ep-1f}, {0x1.2d51ccp-4f, -0x1.fe9cdcp-1f},  // 194, 195
    {0x1.917a2ep-4f, -0x1.fd88dap-1f}, {0x1.f564a8p-4f, -0x1.fc2648p-1f},  // 196, 197
    {0x1.2c80e8p-3f, -0x1.fa755ap-1f}, {0x1.5e2126p-3f, -0x1.f8765p-1f},  // 198, 199
    {0x1.8f8b64p-3f, -0x1.f6297ep-1f}, {0x1.c0b808p-3f, -0x1.f38f3cp-1f},  // 200, 201
    {0x1.f19f78p-3f, -0x1.f0a7f2p-1f}, {0x1.111d16p-2f, -0x1.ed741p-1f},  // 202, 203
    {0x1.294054p-2f, -0x1.e9f418p-1f}, {0x1.4135bap-2f, -0x1.e62892p-1f},  // 204, 205
    {0x1.58f998p-2f, -0x1.e21214p-1f}, {0x1.708844p-2f, -0x1.ddb13ep-1f},  // 206, 207
    {0x1.87de1cp-2f, -0x1.d906cp-1f}, {0x1.9ef786p-2f, -0x1.d4135p-1f},  // 208, 209
    {0x1.b5d0f2p-2f, -0x1.ced7b2p-1f}, {0x1.cc66dap-2f, -0x1.c954b6p-1f},  // 210, 211
    {0x1.e2b5c4p-2f, -0x1.c38b34p-1f}, {0x1.f8ba4p-2f, -0x1.bd7c0ep-1f},  // 212, 213
    {0x1.073872p-1f, -0x1.b72838p-1f}, {0x1.11eb2ep-1f, -0x1.b090aap-1f},  // 214, 215
    {0x1.1c73acp-1f, -0x1.a9b668p-1f}, {0x1.26d04ep-1f, -0x1.a29a7ep-1f},  // 216, 217
    {0x1.30ff78p-1f, -0x1.9b3e0ap-1f}, {0x1.3aff9cp-1f, -0x1.93a22ap-1f},  // 218, 219
    {0x1.44cf2cp-1f, -0x1.8bc80cp-1f}, {0x1.4e6ca6p-1f, -0x1.83b0e6p-1f},  // 220, 221
    {0x1.57d68cp-1f, -0x1.7b5df8p-1f}, {0x1.610b6ep-1f, -0x1.72d08ap-1f},  // 222, 223
    {0x1.6a09ep-1f, -0x1.6a09ecp-1f}, {0x1.72d07ep-1f, -0x1.610b7cp-1f},  // 224, 225
    {0x1.7b5decp-1f, -0x1.57d69ap-1f}, {0x1.83b0dap-1f, -0x1.4e6cb2p-1f},  // 226, 227
    {0x1.8bc8p-1f, -0x1.44cf3ap-1f}, {0x1.93a22p-1f, -0x1.3affaap-1f},  // 228, 229
    {0x1.9b3ep-1f, -0x1.30ff88p-1f}, {0x1.a29a74p-1f, -0x1.26d05cp-1f},  // 230, 231
    {0x1.a9b65ep-1f, -0x1.1c73bcp-1f}, {0x1.b090ap-1f, -0x1.11eb3ep-1f},  // 232, 233
    {0x1.b7283p-1f, -0x1.073882p-1f}, {0x1.bd7c06p-1f, -0x1.f8ba5ep-2f},  // 234, 235
    {0x1.c38b2ap-1f, -0x1.e2b5e4p-2f}, {0x1.c954aep-1f, -0x1.cc66fap-2f},  // 236, 237
    {0x1.ced7acp-1f, -0x1.b5d112p-2f}, {0x1.d4134ap-1f, -0x1.9ef7a6p-2f},  // 238, 239
    {0x1.d906bap-1f, -0x1.87de3cp-2f}, {0x1.ddb138p-1f, -0x1.708864p-2f},  // 240, 241
    {0x1.e2120ep-1f, -0x1.58f9bap-2f}, {0x1.e6288cp-1f, -0x1.4135dcp-2f},  // 242, 243
    {0x1.e9f412p-1f, -0x1.294076p-2f}, {0x1.ed740cp-1f, -0x1.111d38p-2f},  // 244, 245
    {0x1.f0a7eep-1f, -0x1.f19fbep-3f}, {0x1.f38f38p-1f, -0x1.c0b84cp-3f},  // 246, 247
    {0x1.f6297cp-1f, -0x1.8f8baap-3f}, {0x1.f8764ep-1f, -0x1.5e216cp-3f},  // 248, 249
    {0x1.fa7556p-1f, -0x1.2c812ep-3f}, {0x1.fc2646p-1f, -0x1.f56534p-4f},  // 250, 251
    {0x1.fd88dap-1f, -0x1.917abcp-4f}, {0x1.fe9cdap-1f, -0x1.2d525ap-4f},  // 252, 253
    {0x1.ff621ep-1f, -0x1.91f7p-5f}, {0x1.ffd886p-1f, -0x1.9216a2p-6f},  // 254, 255
};
// clang-format on
