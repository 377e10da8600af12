// The busy rule on recorded runs of this kind of machine (made by
// tools/record_busy_signals.py): a slow spell that every routine shows is
// busy and makes the machine busy where it moves the figures; what the
// calibration chain or the processor watch alone shows is not.
#include "hexlab/analysis/analysis.h"
#include "tests/hexlab/fixtures/recorded_probes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

extern const char recorded_busy_signals[];

namespace {

// The measurement a recording holds: its cells by routine and text.
Measurement recorded(const nlohmann::json &recording) {
    Measurement measurement;
    measurement.chain = probe_samples(recording["chain"]["samples"]);
    measurement.short_chain_adds = recording["chain"]["short_adds"];
    measurement.long_chain_adds = recording["chain"]["long_adds"];
    measurement.wide_adds = probe_samples(recording["wide"]["samples"]);
    measurement.short_wide_adds = recording["wide"]["short_adds"];
    measurement.long_wide_adds = recording["wide"]["long_adds"];
    const std::vector<std::string> texts = recording["texts"];
    for (const nlohmann::json &null : recording["null"]) {
        measurement.null_calls.push_back(null["calls"]);
        measurement.null_ticks.push_back(null["ticks"]);
        measurement.null_short_calls.push_back(null["short_calls"]);
        measurement.null_short_ticks.push_back(null["short_ticks"]);
    }
    std::map<std::string, std::size_t> rows;
    for (const nlohmann::json &entry : recording["cells"]) {
        const auto [row, added] = rows.try_emplace(entry["routine"], rows.size());
        if (added) measurement.cells.emplace_back(texts.size());
        const std::size_t text =
            static_cast<std::size_t>(std::find(texts.begin(), texts.end(), entry["text"]) - texts.begin());
        Cell &cell = measurement.cells[row->second][text];
        cell.calls = entry["calls"];
        cell.ticks = entry["ticks"].get<std::vector<std::uint64_t>>();
    }
    for (const nlohmann::json &ticks : recording["reference_ticks"])
        measurement.round_reference_ticks.push_back(ticks.is_null() ? 0.0 : ticks.get<double>());
    return measurement;
}

Busyness busyness_of(const Measurement &measurement) { return busy_rounds_of(measurement); }

TEST(BusyRecordings, SlowSpellsOfEveryRoutineAreBusyAndProbesAloneAreNot) {
    const nlohmann::json recordings = nlohmann::json::parse(recorded_busy_signals)["recordings"];
    ASSERT_EQ(recordings.size(), 4u);
    const struct {
        bool machine_busy;
        double least_shift_percent; // that counting its busy rounds would move a typical figure
        double least_busy_share;    // of the rounds, those of the slow spells
    } expected[] = {{true, 1.0, 0.13},
                    {false, 0, 0},
                    // The busy loops slowed the core's clock in the spell by 12 % (its
                    // chain 0.82 to 0.92 ticks a cycle), and at each round's clock the
                    // spell is +31 % where the whole launch moves by +-10 %: its slowest
                    // rounds are busy, and counting them moves no figure. Others' work
                    // makes such a run's machine busy (other_work), which a recording
                    // does not hold.
                    {false, 0, 0.05},
                    {true, 5.0, 0.40}};
    for (std::size_t index = 0; index < recordings.size(); ++index) {
        const Measurement measurement = recorded(recordings[index]);
        const Busyness busy = busyness_of(measurement);
        const std::string note = recordings[index]["note"];
        EXPECT_EQ(busy.machine_busy(), expected[index].machine_busy) << note;
        EXPECT_GE(busy.figure_shift_percent, expected[index].least_shift_percent) << note;
        EXPECT_GE(double(busy.busy_rounds), expected[index].least_busy_share * double(busy.busy.size()))
            << note;
        EXPECT_EQ(busy.busy_rounds, busy.busy_by_field) << note;
    }

    // The quiet recording with every tenth chain sample hit by an interrupt,
    // and with the watch slow in every tenth round: the routines ran as
    // before, so the busy rounds are those of the recording itself.
    Measurement quiet = recorded(recordings[1]);
    const Busyness as_recorded = busyness_of(quiet);
    for (std::size_t round = 0; round < quiet.chain.size(); round += 10)
        quiet.chain[round].long_ticks += quiet.chain[round].long_ticks / 2;
    for (std::size_t round = 5; round < quiet.round_reference_ticks.size(); round += 10)
        quiet.round_reference_ticks[round] *= 2;
    const Busyness probes_only = busyness_of(quiet);
    EXPECT_GE(probes_only.busy_by_chain, quiet.chain.size() / 10);
    EXPECT_GE(probes_only.busy_by_watch, quiet.round_reference_ticks.size() / 10);
    EXPECT_EQ(probes_only.busy, as_recorded.busy);
    EXPECT_FALSE(probes_only.machine_busy());
}

} // namespace
