// Named views of the scratch layouts the block equations share with the step effects; the
// continue file keeps the raw layout. A view of a const block reads only.
#pragma once

#include "model/model.h"

namespace kiv {

// TDV: r1, r2 the release and interval before, r3 the next release, r4 the sample interval, the
// ring from r5 on; i0 set when a sample was released, i1 the ring position.
template <typename Block> struct TdvScratch {
    Block& b;
    auto& previous_release() const { return b.real_scratch[1]; }
    auto& previous_interval() const { return b.real_scratch[2]; }
    auto& release_time() const { return b.real_scratch[3]; }
    auto& sample_interval() const { return b.real_scratch[4]; }
    auto& released() const { return b.int_scratch[0]; }
    auto& position() const { return b.int_scratch[1]; }
};
template <typename Block> TdvScratch(Block&) -> TdvScratch<Block>;

// DEV: r0 the instant of the next event.
template <typename Block> struct DevScratch {
    Block& b;
    auto& event_time() const { return b.real_scratch[0]; }
};
template <typename Block> DevScratch(Block&) -> DevScratch<Block>;

// ZZL, ZZZ, ZDL: r0 the value shown after the next hit; ZZL, ZZZ, INR: i0 the timer slot.
template <typename Block> struct HeldScratch {
    Block& b;
    auto& held() const { return b.real_scratch[0]; }
    int timer_nr() const { return b.int_scratch[0] + 1; }
};
template <typename Block> HeldScratch(Block&) -> HeldScratch<Block>;

// TDE: i1 the ring's read and write position.
template <typename Block> struct TdeScratch {
    Block& b;
    auto& position() const { return b.int_scratch[1]; }
};
template <typename Block> TdeScratch(Block&) -> TdeScratch<Block>;

} // namespace kiv
