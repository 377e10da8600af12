/*
 * Turns a launch's record into one JSON document and back into a record the parent run can use.
 * Writers and readers come in pairs that agree on key names and on the order inside short arrays,
 * so a change to one side needs the same change to the other. Addresses mean nothing in another
 * process, so routines travel by name or position and copies by index and placement, and the
 * reader looks each up in the parent's own tables. Routines are read before copies, which refer to
 * them by index. A mismatch throws, and read_hand_back turns the exception into a reason.
 */
#include "hexlab/measure/launch_hand_back.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <optional>
#include <stdexcept>

namespace {

using nlohmann::json;

// Each sample becomes a two-number array, short before long, which samples_from reads by position:
// ticks of 12 and 30 are written as [12,30]. Starting from json::array() makes an empty list come
// out as [] and not as null.
json samples_json(const std::vector<ProbeSample> &samples) {
    json pairs = json::array();
    for (const ProbeSample &sample : samples)
        pairs.push_back({sample.short_ticks, sample.long_ticks});
    return pairs;
}

std::vector<ProbeSample> samples_from(const json &pairs) {
    std::vector<ProbeSample> samples;
    // at() throws for a pair with fewer than two numbers, which ends the reading of the whole
    // document; further numbers in a pair would go unnoticed.
    for (const json &pair : pairs)
        samples.push_back({pair.at(0).get<std::uint64_t>(), pair.at(1).get<std::uint64_t>()});
    return samples;
}

// Gives the address of the table's own row, not of a copy, because copy_made later tells routines
// apart by comparing these addresses.
const LabRoutine *routine_named(const std::string &name) {
    for (std::uint32_t row = 0; row < lab_routine_count; ++row)
        if (name == lab_routines[row].name) return &lab_routines[row];
    return nullptr;
}

// Its position among the measurement's routines of one's own; none for a
// routine of the lab's.
std::optional<std::size_t> own_position(const Measurement &measurement, const LabRoutine *routine) {
    // Compares addresses, not names, so the measurement has to point at the very rows inside
    // own_routines. A routine and its latency row give the same position; on reading, the row's
    // name tells which of the two is meant.
    for (std::size_t own = 0; own < measurement.own_routines.size(); ++own)
        if (&measurement.own_routines[own].lab == routine ||
            &measurement.own_routines[own].latency_lab == routine)
            return own;
    return std::nullopt;
}

// The run's routine of one's own at `position`, which must have the name
// the launch gave its own there.
const OwnRoutine &own_at(std::span<const OwnRoutine> own_routines, std::size_t position,
                         const std::string &name) {
    // Positions count from 0 in the document but from 1 in the message, so position 0 is reported
    // as routine 1.
    const std::string its = "its routine of your own " + std::to_string(position + 1) + " is " + name;
    if (position >= own_routines.size()) throw std::runtime_error(its + ", which this run has not");
    if (own_routines[position].name != name)
        throw std::runtime_error(its + ", this run's is " + own_routines[position].name);
    return own_routines[position];
}

// One cell as the launch handed it back: a routine of one's own by the
// run's check, not the launch's word for it; a limit baseline by the run's
// verdict, which the launch was given.
Cell cell_from(const json &entry, const OwnRoutine *own) {
    // `own` is null for a routine of the lab's, and only then is the launch's "failure" word read.
    // A null "expected" or "instructions" leaves the optional empty, which keeps "no value"
    // distinct from a value of 0.
    Cell cell;
    cell.failure = own ? own->failure : entry.at("failure").get<std::string>();
    cell.value = entry.at("value");
    if (!entry.at("expected").is_null()) cell.expected = entry.at("expected").get<std::uint32_t>();
    cell.ticks = entry.at("ticks").get<std::vector<std::uint64_t>>();
    cell.calls = entry.at("calls");
    if (!entry.at("instructions").is_null())
        cell.instructions = entry.at("instructions").get<std::uint32_t>();
    return cell;
}

// The routines and their cells, each found in this run: the lab's by name,
// the run's own by position, all of which must come back in order.
void read_routines(const json &document, std::span<const OwnRoutine> own_routines, Measurement &measurement) {
    // Handed back, which must be all of this run's, in order, in each loop timed.
    std::size_t own_count = 0, own_latency_count = 0;
    // routines, references and cells each grow by one entry per pass, so one index serves all
    // three. A later step that skipped one of them would shift every following routine against its
    // cells.
    for (const json &routine : document.at("routines")) {
        const std::string name = routine.at("name");
        const bool latency = is_latency_row(name);
        const OwnRoutine *own = nullptr;
        if (routine.contains("own")) {
            // Plain rows and latency rows are counted apart, as each loop lists the routines of
            // one's own from position 0 again. With two of them, the positions 0, 1 in plain rows
            // and 0, 1 in latency rows are accepted, while a first plain row with position 1
            // throws.
            std::size_t &count = latency ? own_latency_count : own_count;
            if (routine.at("own") != count)
                throw std::runtime_error("its routine of your own " + name + " out of order");
            // The name is reduced to its routine's before the comparison, so that a latency row is
            // checked against the same name as its plain row. The count moves on only after its
            // old value has served as the position.
            own = &own_at(own_routines, count++, std::string(routine_of_row(name)));
        }
        const LabRoutine *lab_routine = own ? (latency ? &own->latency_lab : &own->lab) : routine_named(name);
        if (!lab_routine) throw std::runtime_error("a routine this program does not have");
        measurement.routines.push_back(lab_routine);
        // References are not part of the document; they are found again here from the parent's own
        // tables.
        measurement.references.push_back(own ? own->reference() : reference_for(lab_routine->name));
        std::vector<Cell> cells;
        for (const json &entry : routine.at("cells"))
            cells.push_back(cell_from(entry, own));
        measurement.cells.push_back(std::move(cells));
    }
    // Each loop must have brought back either none of the run's own routines or all of them, and
    // at least one loop must have brought them. For two own routines, counts of 2 and 0, 0 and 2,
    // or 2 and 2 pass; 1 and 2 throw, and so do 0 and 0.
    if ((own_count != own_routines.size() && own_count != 0) ||
        (own_latency_count != own_routines.size() && own_latency_count != 0) ||
        (own_count == 0 && own_latency_count == 0 && !own_routines.empty()))
        throw std::runtime_error("its " + std::to_string(own_count) +
                                 " routines of your own, not this run's " +
                                 std::to_string(own_routines.size()));
}

// The null routine's samples and the two probes'.
void read_null_and_probes(const json &document, Measurement &measurement) {
    measurement.null_ticks = document.at("null_ticks").get<std::vector<std::vector<std::uint64_t>>>();
    measurement.null_calls = document.at("null_calls").get<std::vector<std::uint32_t>>();
    measurement.null_short_ticks =
        document.at("null_short_ticks").get<std::vector<std::vector<std::uint64_t>>>();
    measurement.null_short_calls = document.at("null_short_calls").get<std::vector<std::uint32_t>>();
    measurement.chain = samples_from(document.at("chain"));
    // Index 0 is the short probe and index 1 the long one, in the order add_null_and_probes writes
    // them; swapping them on one side would exchange the two counts without any error.
    measurement.short_chain_adds = document.at("chain_adds").at(0);
    measurement.long_chain_adds = document.at("chain_adds").at(1);
    measurement.wide_adds = samples_from(document.at("wide_adds"));
    measurement.short_wide_adds = document.at("wide_adds_count").at(0);
    measurement.long_wide_adds = document.at("wide_adds_count").at(1);
}

// The run's copy that a handed-back copy stands for: by its original, which
// the routines have found in this run already, and its placement.
PlacedCopy copy_made(const json &entry, std::span<const PlacedCopy> copies, const Measurement &measurement) {
    // "routine" is an index into the routines of this document, not into lab_routines, so
    // read_routines must have filled measurement.routines before.
    const std::size_t routine = entry.at("routine"), placement = entry.at("placement");
    if (routine >= measurement.routines.size()) throw std::runtime_error("a placed copy of no routine");
    const PlacedCopy *own = nullptr;
    // A copy with no `original` is of the lab's row at its own index. The address and the
    // placement must both match; the loop does not stop at a match, so the last one would win if
    // several did.
    for (const PlacedCopy &copy : copies)
        if ((copy.original ? copy.original : &lab_routines[copy.routine]) == measurement.routines[routine] &&
            copy.placement == placement)
            own = &copy;
    if (!own) throw std::runtime_error("a placed copy this run did not make");
    PlacedCopy placed = *own;
    // The parent's copy counts its routine in another list; from here on the index is the one into
    // measurement.routines, which is also what copies_json writes.
    placed.routine = routine;
    return placed;
}

// Unlike cell_from, this takes the launch's word for the failure, also for a copy of a routine of
// one's own.
PlacedCell placed_cell_from(const json &entry) {
    PlacedCell cell;
    cell.failure = entry.at("failure");
    cell.ticks = entry.at("ticks").get<std::vector<std::uint64_t>>();
    cell.rounds = entry.at("rounds").get<std::vector<std::uint32_t>>();
    cell.calls = entry.at("calls");
    return cell;
}

// copies and placed_cells grow together, so that placed_cells[i] holds the cells of copies[i].
void read_copies(const json &document, std::span<const PlacedCopy> copies, Measurement &measurement) {
    for (const json &entry : document.at("copies")) {
        measurement.copies.push_back(copy_made(entry, copies, measurement));
        std::vector<PlacedCell> cells;
        for (const json &cell_entry : entry.at("cells"))
            cells.push_back(placed_cell_from(cell_entry));
        measurement.placed_cells.push_back(std::move(cells));
    }
}

ProcessorProbe probe_from(const json &entry) {
    ProcessorProbe probe;
    // Five values by position: processor, confined, reference ticks, ticks per cycle and wide
    // ticks per add. The last three are all doubles, so exchanging them here or in probes_json
    // would raise no error.
    for (const json &probed : entry.at("processors"))
        probe.processors.push_back({probed.at(0).get<std::uint32_t>(), probed.at(1).get<bool>(),
                                    probed.at(2).get<double>(), probed.at(3).get<double>(),
                                    probed.at(4).get<double>()});
    probe.chosen = entry.at("chosen");
    probe.seconds = entry.at("seconds");
    return probe;
}

// How the rounds went: their time, layouts, the processors' probes and
// watch, and the time past the budget.
void read_rounds(const json &document, Measurement &measurement) {
    measurement.ticks_per_microsecond = document.at("ticks_per_microsecond");
    measurement.seconds = document.at("seconds");
    for (const json &entry : document.at("layouts"))
        measurement.layouts.push_back(
            {entry.at(0).get<std::uint32_t>(), entry.at(1).get<std::vector<std::uint32_t>>()});
    for (const json &entry : document.at("probes"))
        measurement.probes.push_back(probe_from(entry));
    measurement.probe_rounds = document.at("probe_rounds").get<std::vector<std::uint32_t>>();
    measurement.round_processors = document.at("round_processors").get<std::vector<std::uint32_t>>();
    measurement.round_reference_ticks = document.at("round_reference_ticks").get<std::vector<double>>();
    measurement.drawn = document.at("drawn").get<std::vector<bool>>();
    measurement.code_placements = document.at("code_placements").get<std::vector<std::uint32_t>>();
    measurement.extra_seconds = document.at("extra_seconds");
    measurement.too_few_quiet = document.at("too_few_quiet");
    const json &work = document.at("machine_work");
    // The same order as in add_rounds: three times in seconds, then the processor count.
    measurement.machine_work = {work.at(0).get<double>(), work.at(1).get<double>(), work.at(2).get<double>(),
                                work.at(3).get<std::uint32_t>()};
}

json cells_json(const std::vector<Cell> &cells) {
    json list = json::array();
    for (const Cell &cell : cells)
        list.push_back({{"value", cell.value},
                        {"expected", cell.expected ? json(*cell.expected) : json(nullptr)},
                        {"ticks", cell.ticks},
                        {"calls", cell.calls},
                        {"instructions", cell.instructions ? json(*cell.instructions) : json(nullptr)},
                        {"failure", cell.failure}});
    return list;
}

// Each routine by name, a routine of one's own with its position, as read_routines reads them.
json routines_json(const Measurement &measurement) {
    json routines = json::array();
    for (std::size_t routine = 0; routine < measurement.routines.size(); ++routine) {
        json entry = {{"name", measurement.routines[routine]->name},
                      {"cells", cells_json(measurement.cells[routine])}};
        // The key is left out for the lab's routines, and its mere presence is what read_routines
        // goes by. Position 0 is written too, since the test is on the optional and not on the
        // number.
        if (const auto own = own_position(measurement, measurement.routines[routine])) entry["own"] = *own;
        routines.push_back(std::move(entry));
    }
    return routines;
}

json copies_json(const Measurement &measurement) {
    json copies = json::array();
    for (std::size_t copy = 0; copy < measurement.copies.size(); ++copy) {
        json cells = json::array();
        for (const PlacedCell &cell : measurement.placed_cells[copy])
            cells.push_back({{"failure", cell.failure},
                             {"ticks", cell.ticks},
                             {"rounds", cell.rounds},
                             {"calls", cell.calls}});
        const PlacedCopy &placed = measurement.copies[copy];
        // The routine goes out as its index in measurement.routines, which matches the document
        // because routines_json writes that list in full and in order.
        copies.push_back({{"routine", placed.routine}, {"placement", placed.placement}, {"cells", cells}});
    }
    return copies;
}

json probes_json(const std::vector<ProcessorProbe> &probes) {
    json list = json::array();
    for (const ProcessorProbe &probe : probes) {
        json processors = json::array();
        for (const ProbedProcessor &probed : probe.processors)
            processors.push_back({probed.processor, probed.confined, probed.reference_ticks,
                                  probed.ticks_per_cycle, probed.wide_ticks_per_add});
        list.push_back({{"processors", processors}, {"chosen", probe.chosen}, {"seconds", probe.seconds}});
    }
    return list;
}

json layouts_json(const std::vector<RoundLayout> &layouts) {
    json list = json::array();
    for (const RoundLayout &layout : layouts)
        list.push_back({layout.stack_offset, layout.text_offsets});
    return list;
}

// The null routine's samples and the two probes', as read_null_and_probes reads them.
void add_null_and_probes(json &document, const Measurement &measurement) {
    document["null_ticks"] = measurement.null_ticks;
    document["null_calls"] = measurement.null_calls;
    document["null_short_ticks"] = measurement.null_short_ticks;
    document["null_short_calls"] = measurement.null_short_calls;
    document["chain"] = samples_json(measurement.chain);
    document["chain_adds"] = {measurement.short_chain_adds, measurement.long_chain_adds};
    document["wide_adds"] = samples_json(measurement.wide_adds);
    document["wide_adds_count"] = {measurement.short_wide_adds, measurement.long_wide_adds};
}

// How the rounds went, as read_rounds reads it.
void add_rounds(json &document, const Measurement &measurement) {
    document["ticks_per_microsecond"] = measurement.ticks_per_microsecond;
    document["seconds"] = measurement.seconds;
    document["layouts"] = layouts_json(measurement.layouts);
    document["probes"] = probes_json(measurement.probes);
    document["probe_rounds"] = measurement.probe_rounds;
    document["round_processors"] = measurement.round_processors;
    document["round_reference_ticks"] = measurement.round_reference_ticks;
    document["drawn"] = measurement.drawn;
    document["code_placements"] = measurement.code_placements;
    document["extra_seconds"] = measurement.extra_seconds;
    document["too_few_quiet"] = measurement.too_few_quiet;
    const MachineWork &work = measurement.machine_work;
    document["machine_work"] = {work.seconds, work.busy_seconds, work.own_seconds, work.processors};
}

} // namespace

std::string hand_back_text(const LaunchRecord &record) {
    const Measurement &measurement = record.measurement;
    json document = {{"routines", routines_json(measurement)}, {"copies", copies_json(measurement)}};
    add_null_and_probes(document, measurement);
    add_rounds(document, measurement);
    document["processor"] = record.processor;
    document["confined"] = record.confined;
    document["priority_raised"] = record.priority_raised;
    // dump() writes everything on one line and throws if a string, such as a failure text, is not
    // valid UTF-8.
    return document.dump();
}

// The routines in the returned record point into `own_routines`, so that storage must outlive the
// record; placed copies are taken by value.
std::optional<LaunchRecord> read_hand_back(const std::string &text, std::span<const PlacedCopy> copies,
                                           std::span<const OwnRoutine> own_routines, std::string &problem) {
    // Malformed JSON, a missing key, a value of the wrong type and the mismatches thrown above all
    // arrive at the one handler, so no half-read record gets out. `problem` is left untouched on
    // success.
    try {
        const json document = json::parse(text);
        LaunchRecord record;
        Measurement &measurement = record.measurement;
        measurement.own_routines = own_routines;
        read_routines(document, own_routines, measurement);
        read_null_and_probes(document, measurement);
        read_copies(document, copies, measurement);
        read_rounds(document, measurement);
        record.processor = document.at("processor");
        record.confined = document.at("confined");
        record.priority_raised = document.at("priority_raised");
        return record;
    } catch (const std::exception &failure) {
        problem = failure.what();
        return std::nullopt;
    }
}
