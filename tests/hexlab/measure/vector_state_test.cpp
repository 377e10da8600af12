#include "hexlab/measure/vector_state.h"

#include <gtest/gtest.h>

extern "C" {
std::uint32_t HEXBENCH_STDCALL reports_states_in_use();
std::uint32_t HEXBENCH_STDCALL vector_states_in_use();
void HEXBENCH_STDCALL fill_upper_halves();
}

namespace {

// A routine's ymm registers left in use are in their initial state again
// once cleared: what the samples start from.
TEST(VectorState, ClearingEndsTheAvxStateARoutineLeft) {
    const std::uint32_t states = vector_states_to_clear(read_processor_facts());
    if ((states & avx_state) == 0 || reports_states_in_use() == 0)
        GTEST_SKIP() << "the system saves no AVX state, or the processor does not say what is in use";
    fill_upper_halves();
    ASSERT_NE(vector_states_in_use() & avx_state, 0u);
    clear_vector_states(states);
    EXPECT_EQ(vector_states_in_use() & states, 0u);
}

} // namespace
