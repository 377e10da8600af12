/*
 * Turns the files given as --routine into routines that can be called and timed beside the
 * built-in ones. Each file gets a slot in one block of memory, and its address is fixed before the
 * file is loaded, because source is assembled for the very place it will run at. Loading reads and
 * checks the file, runs NASM on it in a scratch folder if it is source, and finds its entry and
 * end; the constructor then copies the bytes and the samplers that call them into the slot. A file
 * that does not pass is refused with an exception, which ends the loading of them all. The
 * functions at the end look up names and write a starting template for a family.
 */
#include "hexlab/measure/own_routine.h"
#include "hexlab/measure/code_identity.h"

#include "contestants/contestants.h"
#include "hexlab/measure/placements.h"
#include "hexlab/measure/texts.h"
#include "hexlab/text/terminal_text.h"
#include "platform/child_process.h"
#include "platform/platform.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>

// Put into the program by the build (hexlab/measure/CMakeLists.txt).
extern const char carried_abi_inc[];
extern const char carried_loop_layout_inc[];
extern const char carried_unrolled_layout_inc[];
extern const char carried_template_about[];
extern const char carried_template_arithmetic[];
extern const char carried_template_nibble[];
extern const char carried_template_table[];

namespace {

namespace fs = std::filesystem;

// A routine's slot: its samplers at the start, its first byte at
// routine_page_offset, room for the largest binary after it.
constexpr std::size_t slot_size = 5 * placement_page;
// Samplers come in pairs, the one with rdtscp first and the one with cpuid this far after it. A
// slot thus has them at 0 and 512 for throughput and at 1024 and 1536 for latency, so a sampler
// longer than 512 bytes would run into the next.
constexpr std::size_t cpuid_sampler_offset = 512;
// The latency loop's samplers, below the routine at routine_page_offset.
constexpr std::size_t latency_sampler_offset = 1024;
// Both kinds of file are held to largest_routine_binary before they are copied, so with this check
// the copy into a slot cannot reach the next one.
static_assert(routine_page_offset + largest_routine_binary <= slot_size);
// Where a run places its routines when it can: far from where the system
// maps libraries and the heap grows, so that each of its launches, a fresh
// process, finds the same addresses free and assembles the same bytes.
constexpr std::uintptr_t preferred_code_address = 0x50000000;

// Being noreturn, it lets callers go on without an else or a break after it; refuse_failed_nasm()
// relies on that between its cases.
[[noreturn]] void refuse(const std::string &path, const std::string &why) {
    throw OwnRoutineError("--routine " + in_quotes(path) + ": " + why);
}

std::string fnv1a64(const std::string &bytes) {
    return bytes_hash({reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()});
}

// Only a regular file is read, and only once its size is known to fit: a
// FIFO or a device would block or never end.
std::string read_routine_file(const std::string &path) {
    // With an error code, status() tells of a missing path in its result instead of throwing. It
    // follows links, so a link to a regular file is accepted. The folder test comes before the
    // general one only to give the clearer message.
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) refuse(path, "no such file");
    if (fs::is_directory(status)) refuse(path, "a folder, not a file");
    if (!fs::is_regular_file(status)) refuse(path, "not a regular file (a FIFO, a device or a socket)");
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) refuse(path, "cannot be read");
    // Tested before the buffer is allocated, so a huge file costs no memory.
    if (size > largest_routine_source)
        refuse(path,
               "larger than " + std::to_string(largest_routine_source) + " bytes: too large to be a routine");
    std::ifstream in(path, std::ios::binary);
    if (!in) refuse(path, "cannot be read");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    // The size was taken before the file was opened. A short count shows that it shrank since, and
    // a byte still there after the last one shows that it grew.
    if (in.gcount() != static_cast<std::streamsize>(size) || in.get() != std::ifstream::traits_type::eof())
        refuse(path, "changed while it was read");
    if (bytes.empty()) refuse(path, "empty");
    return bytes;
}

// What a .asm file says of itself in lines "; hexlab KEY: VALUE".
std::map<std::string, std::string> file_keys(const std::string &source) {
    // A key given twice keeps its last value. In "; hexlab name: fast" the word starts at 2 and
    // the colon is at 13, so the key is the 4 characters from 9, "name", and the value is "fast".
    std::map<std::string, std::string> keys;
    std::size_t start = 0;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        std::string line = source.substr(start, end - start);
        start = end + 1;
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] != ';') continue;
        const auto word = line.find_first_not_of(" \t", first + 1);
        // Just one space belongs to the prefix. A second one would become part of the key, which
        // no lookup would then find.
        if (word == std::string::npos || line.compare(word, 7, "hexlab ") != 0) continue;
        const auto colon = line.find(':', word);
        if (colon == std::string::npos) continue;
        // The 7 characters matched above hold no colon, so the colon lies at word + 7 or later and
        // the length cannot wrap below zero.
        const std::string key = line.substr(word + 7, colon - word - 7);
        const auto value_start = line.find_first_not_of(" \t", colon + 1);
        // Dropping '\r' gives files with Windows line ends the same values. With a blank value the
        // last character kept is the colon itself, before value_start, and the test below leaves
        // the key out.
        const auto value_end = line.find_last_not_of(" \t\r");
        if (value_start != std::string::npos && value_end >= value_start)
            keys[key] = line.substr(value_start, value_end - value_start + 1);
    }
    return keys;
}

bool usable_name(const std::string &name) {
    // The casts matter: isalpha and isalnum are undefined for a negative char, which a byte above
    // 127 can be.
    if (name.empty() || name.size() > 40 ||
        !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    });
}

bool timed_name(const std::string &name) {
    for (std::uint32_t row = 0; row < lab_routine_count; ++row)
        if (name == lab_routines[row].name) return true;
    return false;
}

// A file may not take the null routine's name either, though name_not_timed() does not count that
// name as a timed one.
bool built_in_name(const std::string &name) { return timed_name(name) || name == null_lab_routine.name; }

// Written as NASM reads a hexadecimal number, with eight digits: 2 + 8 characters and the final
// zero fit in the 16.
std::string hex_address(const void *address) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X",
                  static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(address)));
    return text;
}

// A folder of its own under the system's temporary folder, removed with
// everything in it when it goes, and by an interrupt meanwhile.
class ScratchFolder {
  public:
    // Every file put in it, its folders after them, for an interrupt.
    static constexpr const char *contents[] = {"platform/abi.inc",
                                               "contestants/loop_layout.inc",
                                               "contestants/unrolled_layout.inc",
                                               "prelude.inc",
                                               "routine.bin",
                                               "map.txt",
                                               "nasm.txt",
                                               "platform",
                                               "contestants"};

    // create_directory() returns false when the folder exists already, so another process's folder
    // is not taken over; a new random name is tried instead, up to 100 times. Other errors throw
    // at once.
    explicit ScratchFolder(const InterruptCare &interrupts) : interrupts_(interrupts) {
        std::random_device seed;
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = base / ("hexlab-routine-" + std::to_string(seed()));
            if (fs::create_directory(path_)) {
                // Told before a file is written, so there is no stretch in which an interrupt
                // would find files it has not heard of.
                tell_interrupts();
                return;
            }
        }
        throw std::runtime_error("cannot make a folder for NASM's output in " + base.string());
    }
    // The folder goes first and its paths are withdrawn from the interrupt's care only then; the
    // other way round, an interrupt in between would leave it behind. The error code keeps the
    // destructor from throwing.
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
        if (interrupts_.forget_removal)
            for (const std::string &path : removed_on_interrupt_)
                interrupts_.forget_removal(path);
    }
    // Two copies would both remove the one folder, the first while the other still used it.
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    std::string file(const std::string &name) const { return (path_ / name).string(); }
    void write(const std::string &name, const std::string &text) const {
        // Makes "platform" or "contestants" when the name has such a part; for a plain name the
        // parent is the scratch folder, which exists.
        fs::create_directories((path_ / name).parent_path());
        std::ofstream(path_ / name, std::ios::binary) << text;
    }
    // Its first `most` bytes; the size is known before anything is read.
    std::string read(const std::string &name, std::uintmax_t most, std::uintmax_t &size) const {
        // `size` is the whole file's, even when fewer bytes are returned, so callers can tell that
        // something was cut off. A missing file gives size 0 and an empty string.
        std::error_code error;
        size = fs::file_size(path_ / name, error);
        if (error) size = 0;
        std::ifstream in(path_ / name, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(std::min(size, most)), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        return bytes;
    }
    // The slash at the end lets NASM put the path directly before the name of an included file.
    std::string folder() const { return path_.string() + "/"; }

  private:
    void tell_interrupts() {
        if (!interrupts_.remove_on_interrupt) return;
        std::vector<std::string> paths;
        for (const char *name : contents)
            paths.push_back(file(name));
        paths.push_back(path_.string());
        // Files come before the folders that hold them, since a folder must be empty to be removed
        // by itself. Only paths that were accepted are noted, so the destructor withdraws no
        // others.
        for (const std::string &path : paths)
            if (interrupts_.remove_on_interrupt(path)) removed_on_interrupt_.push_back(path);
    }

    InterruptCare interrupts_;
    fs::path path_;
    std::vector<std::string> removed_on_interrupt_;
};

// At most eight digits, so the value fits 32 bits and std::stoul in map_labels() cannot throw.
bool all_hex(const std::string &word) {
    return !word.empty() && word.size() <= 8 &&
           word.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
}

// The labels of NASM's map: the lines "real virtual name" of its sections.
std::map<std::string, std::uint32_t> map_labels(const std::string &map) {
    std::map<std::string, std::uint32_t> labels;
    std::istringstream lines(map);
    for (std::string line; std::getline(lines, line);) {
        // Just three words count, the first two hexadecimal. That drops the map's headings: "Real
        // Virtual Name" fails because "Real" is no number. A line "50000040 50000040 fast" gives
        // fast the value 0x50000040.
        std::istringstream words(line);
        std::string real, virtual_address, name, more;
        if (words >> real >> virtual_address >> name && !(words >> more) && all_hex(real) &&
            all_hex(virtual_address))
            labels[name] = static_cast<std::uint32_t>(std::stoul(real, nullptr, 16));
    }
    return labels;
}

// Both offsets count from the first byte. The code runs from entry_offset up to but not including
// code_end, so tables may lie before or after it in `bytes`.
struct Binary {
    std::string bytes;
    std::uint32_t entry_offset = 0;
    std::uint32_t code_end = 0; // offset of the end of the code
    bool end_from_label = false;
};

// NASM's messages on standard error, each line escaped after "nasm: " so
// that none can pass for a line of hexlab's or steer the terminal.
void show_nasm_messages(const std::string &messages, std::uintmax_t size) {
    std::string shown;
    std::size_t lines = 0, start = 0;
    while (start < messages.size()) {
        std::size_t end = messages.find('\n', start);
        if (end == std::string::npos) end = messages.size();
        std::string line = messages.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Lines past the limit are still counted, so that the test after the loop knows some were
        // left out.
        if (++lines <= nasm_lines_shown) shown += "nasm: " + escaped(line) + "\n";
        start = end + 1;
    }
    // Something is missing either when there were too many lines or when the file was longer than
    // the part read; `size` is that of the whole file.
    if (lines > nasm_lines_shown || size > messages.size())
        shown += "nasm: ... (" + std::to_string(size) + " bytes of messages in all)\n";
    platform::write_standard_error(shown.data(), static_cast<std::uint32_t>(shown.size()));
}

// Returns only when NASM ran to its end with exit code 0; whatever else happened throws.
void refuse_failed_nasm(const std::string &path, const std::string &nasm,
                        const platform::ProgramResult &result) {
    switch (result.end) {
    case platform::ProgramEnd::not_started:
        refuse(path, "NASM not found as " + in_quotes(nasm) + "; give --nasm PATH");
    case platform::ProgramEnd::ran_too_long:
        refuse(path,
               "NASM still ran after " + std::to_string(nasm_milliseconds / 1000) + " s, and was ended");
    case platform::ProgramEnd::wrote_too_much:
        refuse(path, "NASM wrote more than " + std::to_string(nasm_file_bytes) +
                         " bytes to a file, and was ended: too large to be a routine");
    case platform::ProgramEnd::signalled:
        refuse(path, "NASM was ended by signal " + std::to_string(result.code));
    case platform::ProgramEnd::exited:
        if (result.code != 0) refuse(path, "NASM failed with exit code " + std::to_string(result.code));
    }
}

// NASM run on the file, at `address`, with the includes a routine may use
// and its symbols mapped; its messages shown, a failure refused.
void run_nasm(const ScratchFolder &scratch, const std::string &path, const OwnRoutineFiles &files,
              const std::uint8_t *address) {
    // Written under the same relative names by which a routine includes them, so that the scratch
    // folder given with -I resolves them.
    scratch.write("platform/abi.inc", carried_abi_inc);
    scratch.write("contestants/loop_layout.inc", carried_loop_layout_inc);
    scratch.write("contestants/unrolled_layout.inc", carried_unrolled_layout_inc);
    // Read before the routine through -P. It sets 32-bit code and the origin at the routine's real
    // address, so that absolute references are right without relocation. The map names no file and
    // so goes to standard output, which is kept in map.txt.
    scratch.write("prelude.inc", "bits 32\norg routine_address\n[map symbols]\n");
    // A bare file name has no parent, and the empty path followed by "/" would make NASM search
    // the root folder.
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) folder = ".";
    platform::ProgramLimits limits;
    limits.error_path = scratch.file("nasm.txt");
    limits.milliseconds = nasm_milliseconds;
    limits.file_bytes = nasm_file_bytes;
    limits.memory_bytes = nasm_memory_bytes;
    limits.started = files.interrupts.end_on_interrupt;
    // hex_digit_table is given as the table's address in this process, so source can use the
    // program's own table. The assembled bytes can therefore depend on that address as well as on
    // the slot's.
    const platform::ProgramResult result = platform::run_program(
        {files.nasm, "-f", "bin", "-Dhex_digit_table=" + hex_address(hex_digit_table),
         "-Droutine_address=" + hex_address(address), "-I" + folder.string() + "/", "-I" + scratch.folder(),
         "-P", scratch.file("prelude.inc"), "-o", scratch.file("routine.bin"), path},
        scratch.file("map.txt"), limits);
    std::uintmax_t size = 0;
    // Shown before any refusal, so NASM's own explanation stands above hexlab's; warnings of a run
    // that succeeded are shown too.
    const std::string messages = scratch.read("nasm.txt", 64 * 1024, size);
    if (size > 0) show_nasm_messages(messages, size);
    refuse_failed_nasm(path, files.nasm, result);
}

std::string assembled_bytes(const ScratchFolder &scratch, const std::string &path) {
    // The read stops at the largest size allowed, but `size` tells the true one, so a longer
    // binary is refused and not cut short. No output file at all also counts as no bytes.
    std::uintmax_t size = 0;
    std::string bytes = scratch.read("routine.bin", largest_routine_binary, size);
    if (size == 0) refuse(path, "assembles to no bytes");
    if (size > largest_routine_binary)
        refuse(path, "assembles to " + std::to_string(size) + " bytes, more than " +
                         std::to_string(largest_routine_binary) + ": too large to be a routine");
    return bytes;
}

// The entry at routine_entry where the file has it, else at the first
// byte; the code's end at the label "NAME.end" of the label at the entry.
void place_entry_and_end(Binary &binary, const std::map<std::string, std::uint32_t> &labels,
                         const std::uint8_t *address, const std::string &path) {
    const auto base = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address));
    // One past the last byte counts as inside, as an end label may stand there. With base
    // 0x50000040 and 10 bytes, 0x5000004A passes. An entry there would have no code, hence the
    // further test below. Comparing with base first keeps the subtraction from wrapping.
    const auto inside = [&](std::uint32_t label) {
        return label >= base && label - base <= binary.bytes.size();
    };
    std::uint32_t entry = base;
    if (const auto named = labels.find("routine_entry"); named != labels.end()) {
        if (!inside(named->second) || named->second - base == binary.bytes.size())
            refuse(path, "routine_entry lies outside its bytes");
        entry = named->second;
    }
    binary.entry_offset = entry - base;
    binary.code_end = static_cast<std::uint32_t>(binary.bytes.size());
    // Any label at the entry's address may name the end, as the entry can have several; if more
    // than one has an end, the last in name order counts. With fast at 0x50000040 and fast.end at
    // 0x50000062, code_end is 34.
    for (const auto &[name, value] : labels) {
        if (value != entry || name == "routine_entry") continue;
        const auto end = labels.find(name + ".end");
        if (end == labels.end()) continue;
        // An end at or before the entry would make code_size zero or wrap it to a huge number.
        if (!inside(end->second) || end->second <= entry)
            refuse(path, name + ".end does not follow its entry");
        binary.code_end = end->second - base;
        binary.end_from_label = true;
    }
}

Binary assembled(const std::string &path, const OwnRoutineFiles &files, const std::uint8_t *address) {
    // Must outlive the reads below: the binary and the map are gone once it is destroyed on
    // return.
    const ScratchFolder scratch(files.interrupts);
    run_nasm(scratch, path, files, address);
    Binary binary;
    binary.bytes = assembled_bytes(scratch, path);
    std::uintmax_t size = 0;
    place_entry_and_end(binary, map_labels(scratch.read("map.txt", nasm_file_bytes, size)), address, path);
    return binary;
}

// ret, ret N or a jump to a register ends the code right before end.
bool ends_in_return(const std::string &bytes, std::uint32_t start, std::uint32_t end) {
    // Counts back from the end, so byte(1) is the last byte. The size tests come first in each
    // condition below and keep it from reaching before `start`.
    const auto byte = [&](std::uint32_t back) { return static_cast<unsigned char>(bytes[end - back]); };
    const std::uint32_t size = end - start;
    // C3 is ret; C2 08 00 is ret 8, its opcode three bytes back; FF E0 to FF E7 are the jumps
    // through eax to edi.
    return (size >= 1 && byte(1) == 0xC3) || (size >= 3 && byte(3) == 0xC2) ||
           (size >= 2 && byte(2) == 0xFF && byte(1) >= 0xE0 && byte(1) <= 0xE7);
}

std::string lower(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Name, family and keys are checked before NASM runs, so a file refused for them starts no
// process. The address matters to source alone; a .bin is taken as it is and has to suit the place
// it is given.
OwnRoutine loaded_routine(const std::string &path, const OwnRoutineFiles &files,
                          const std::uint8_t *address) {
    const std::string extension = lower(fs::path(path).extension().string());
    if (extension != ".asm" && extension != ".bin") refuse(path, "neither a .asm nor a .bin file");
    const std::string contents = read_routine_file(path);
    // A .bin has no lines to read keys from, so its name is that of its file and its family has to
    // come from the command line.
    const auto keys = extension == ".asm" ? file_keys(contents) : std::map<std::string, std::string>{};
    const auto key = [&keys](const char *name) {
        const auto found = keys.find(name);
        return found == keys.end() ? std::string() : found->second;
    };
    OwnRoutine routine;
    routine.path = path;
    routine.hash = fnv1a64(contents);
    routine.name = key("name").empty() ? fs::path(path).stem().string() : key("name");
    if (!usable_name(routine.name))
        refuse(path,
               "the name " + in_quotes(routine.name) +
                   " is not letters, digits, _ - . (up to 40, a letter or _ first); name it with a line "
                   "\"; hexlab name: NAME\"");
    if (built_in_name(routine.name))
        refuse(path, "the name " + routine.name + " is taken by a routine of hexlab's");
    // The file's own line wins over --family, so that routines of different families can be given
    // in one run.
    routine.family = key("family").empty() ? files.family : key("family");
    if (routine.family.empty())
        refuse(path, "no family: give --family arithmetic|nibble|table or a line \"; hexlab family: NAME\"");
    if (!family_model(routine.family))
        refuse(path, "the family " + in_quotes(routine.family) + " is not one of arithmetic, nibble, table");
    if (const std::string past = key("reads past end"); !past.empty()) {
        // One digit alone: "3" gives 3, while "4", "12" and "-1" are refused.
        if (past.size() != 1 || past[0] < '0' || past[0] > '3')
            refuse(path, "reads past end: " + in_quotes(past) + " is not 0 to 3");
        routine.bytes_past_end = static_cast<std::uint32_t>(past[0] - '0');
    }
    Binary binary;
    if (extension == ".asm") {
        binary = assembled(path, files, address);
    } else {
        // read_routine_file() held the file to the limit for source; as a binary it must fit its
        // slot too.
        if (contents.size() > largest_routine_binary)
            refuse(path, std::to_string(contents.size()) + " bytes, more than " +
                             std::to_string(largest_routine_binary) + ": too large to be a routine");
        binary.bytes = contents;
        binary.code_end = static_cast<std::uint32_t>(contents.size());
    }
    // The search starts at the entry, so bytes before it cannot pass for its return.
    if (!ends_in_return(binary.bytes, binary.entry_offset, binary.code_end))
        refuse(path,
               std::string("no returning instruction (ret, ret N or a jump to a register) ends its code ") +
                   (binary.end_from_label ? "at its label .end" : "at the end of its bytes"));
    routine.binary.assign(binary.bytes.begin(), binary.bytes.end());
    // The same as `hash` for a .bin. For source it can differ between runs while `hash` stays, as
    // it also depends on the included files and on the addresses assembled in.
    routine.binary_hash = fnv1a64(binary.bytes);
    routine.entry_offset = binary.entry_offset;
    // Bytes before the entry or after the end are left out: an entry at 16 and an end at 80 make
    // 64.
    routine.code_size = binary.code_end - binary.entry_offset;
    routine.size_to_label = binary.end_from_label;
    return routine;
}

} // namespace

Reference OwnRoutine::reference() const { return Reference{family.c_str(), family_model(family)}; }

OwnRoutines::OwnRoutines(const OwnRoutineFiles &files) {
    if (files.paths.empty()) return;
    // One block for all files, a slot each in the order given. The address is a wish, so the code
    // goes on with the one that bytes() returns.
    memory_.emplace(files.paths.size() * slot_size,
                    files.at ? files.at : reinterpret_cast<const void *>(preferred_code_address));
    std::uint8_t *slot = memory_->bytes();
    for (const std::string &path : files.paths) {
        OwnRoutine routine = loaded_routine(path, files, slot + routine_page_offset);
        // Routines are chosen by name, so two with the same one could not be told apart. The test
        // has to wait for the load, as a name may come from inside the file.
        for (const OwnRoutine &earlier : routines_)
            if (earlier.name == routine.name)
                refuse(path,
                       "the name " + routine.name + " is given twice (also " + in_quotes(earlier.path) + ")");
        routine.loaded = slot + routine_page_offset;
        std::memcpy(slot + routine_page_offset, routine.binary.data(), routine.binary.size());
        // Points into the slot, not into `routine`, so it stays valid after the move below.
        const std::uint8_t *entry = routine.loaded + routine.entry_offset;
        routines_.push_back(std::move(routine));
        // Each sampler is copied for this one entry. The name stays null until the loop below can
        // set it.
        routines_.back().lab =
            LabRoutine{nullptr, reinterpret_cast<Contestant>(entry),
                       copy_sampler(placed_sampler_with_rdtscp, slot, entry),
                       copy_sampler(placed_sampler_with_cpuid, slot + cpuid_sampler_offset, entry)};
        // The same code as in `lab`, called by the latency loop's samplers from further up the
        // slot.
        routines_.back().latency_lab =
            LabRoutine{nullptr, reinterpret_cast<Contestant>(entry),
                       copy_sampler(placed_latency_sampler_with_rdtscp, slot + latency_sampler_offset, entry),
                       copy_sampler(placed_latency_sampler_with_cpuid,
                                    slot + latency_sampler_offset + cpuid_sampler_offset, entry)};
        slot += slot_size;
    }
    // Names are pointed to only now that the vector has stopped growing: growing moves its
    // elements, and a short string's characters move with it, which would leave earlier pointers
    // dangling.
    for (OwnRoutine &routine : routines_) {
        routine.lab.name = routine.name.c_str();
        routine.latency_name = routine.name + std::string(latency_suffix);
        routine.latency_lab.name = routine.latency_name.c_str();
    }
    // Has to follow the last copy into a slot.
    memory_->seal();
}

// Gives the first unknown name in the order of `names`, or an empty string when each is known.
std::string name_not_timed(const std::vector<std::string> &names, std::span<const OwnRoutine> routines) {
    for (const std::string &name : names) {
        const bool own = std::any_of(routines.begin(), routines.end(),
                                     [&name](const OwnRoutine &routine) { return routine.name == name; });
        if (!own && !timed_name(name)) return name;
    }
    return "";
}

bool timed_in_run(const std::string &name, const std::vector<std::string> &only,
                  std::span<const OwnRoutine> routines) {
    // An unknown name is not timed even when `only` is empty, which otherwise stands for every
    // routine.
    if (!name_not_timed({name}, routines).empty()) return false;
    return only.empty() || std::find(only.begin(), only.end(), name) != only.end();
}

const std::vector<std::string> &routine_families() {
    static const std::vector<std::string> families{"arithmetic", "nibble", "table"};
    return families;
}

std::string routine_template(const std::string &family) {
    const char *body = family == "arithmetic" ? carried_template_arithmetic
                       : family == "nibble"   ? carried_template_nibble
                       : family == "table"    ? carried_template_table
                                              : nullptr;
    // An unknown family gives an empty string. Otherwise the text starts with the lines
    // file_keys() reads, so a saved template loads without --family, under the name "mine" until
    // that line is changed.
    if (!body) return "";
    return "; hexlab family: " + family + "\n; hexlab name: mine\n;\n" + carried_template_about + ";\n" +
           body;
}
