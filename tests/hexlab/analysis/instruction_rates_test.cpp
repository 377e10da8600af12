#include "hexlab/analysis/instruction_rates.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Instructions per call over cycles per call, the estimate the table shows;
// none without a count, a figure or a calibration, nor under one cycle.
TEST(InstructionRates, InstructionsOverTheCycleFigure) {
    constexpr double ticks_per_cycle = 0.8;
    const struct {
        std::optional<std::uint32_t> instructions;
        bool timed;
        double cycles;
        double calibration;
        std::optional<double> rate;
    } cases[] = {
        {81, true, 16.2, ticks_per_cycle, 5.0},
        {22, true, 2.0, ticks_per_cycle, 11.0}, // above any dispatch width: shown as it is
        {18, true, 1.0, ticks_per_cycle, 18.0},
        {18, true, 0.99, ticks_per_cycle, std::nullopt},
        {18, true, -0.1, ticks_per_cycle, std::nullopt},
        {std::nullopt, true, 16.2, ticks_per_cycle, std::nullopt},
        {81, false, 16.2, ticks_per_cycle, std::nullopt},
        {81, true, 16.2, 0, std::nullopt},
    };
    for (const auto &c : cases) {
        Measurement measurement;
        measurement.cells = {{Cell{}}};
        measurement.cells[0][0].instructions = c.instructions;
        CellCost cost;
        cost.timed = c.timed;
        cost.estimate.estimate = c.cycles * c.calibration;
        Calibration calibration;
        calibration.summary.median = c.calibration;
        const auto rates = instructions_per_cycle(measurement, {{cost}}, calibration);
        ASSERT_EQ(rates.size(), 1u);
        ASSERT_EQ(rates[0].size(), 1u);
        EXPECT_EQ(rates[0][0].has_value(), c.rate.has_value()) << c.cycles;
        if (c.rate && rates[0][0]) {
            EXPECT_NEAR(*rates[0][0], *c.rate, 1e-9) << c.cycles;
        }
    }
}

} // namespace
