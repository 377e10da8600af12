#include "hexlab/commands/interrupt.h"
#include "platform/child_process.h"
#include "platform/interrupts.h"
#include "platform/platform.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// The ending reads only these: paths copied in, counted once they are whole,
// so that no path it reads can move or go while it runs.
constexpr int most_files = 16;
constexpr std::size_t longest_path = 4095;
char files_to_remove[most_files][longest_path + 1];
std::atomic<int> file_count{0};
std::atomic<bool> progress_line{false};
std::atomic<std::intptr_t> running_child{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free &&
                  std::atomic<std::intptr_t>::is_always_lock_free,
              "read in a signal handler");

void write_error_text(const char *text) {
    platform::write_standard_error(text, static_cast<std::uint32_t>(std::strlen(text)));
}

// Only what is safe in a signal handler: write, unlink, _exit.
[[noreturn]] void end_run(int exit_code, const char *line) {
    platform::end_child(running_child.load());
    if (progress_line) write_error_text("\n");
    // Twice: a folder among them goes once the files in it have gone.
    const int count = file_count.load(std::memory_order_acquire);
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 0; i < count; ++i)
            platform::remove_file_now(files_to_remove[i]);
    write_error_text(line);
    platform::end_process_now(exit_code);
}

void end_interrupted_run(int exit_code) {
    end_run(exit_code, "hexlab: interrupted; no result file was written\n");
}

// Memory can run out anywhere, in a destructor too, where a bad_alloc would
// end the process without unwinding: the run ends here instead.
void end_run_out_of_memory() { end_run(1, "hexlab: out of memory; no result file was written\n"); }

} // namespace

void handle_interrupts(bool progress_shown) {
    progress_line = progress_shown;
    platform::on_interrupt(end_interrupted_run);
    std::set_new_handler(end_run_out_of_memory);
}

bool remove_on_interrupt(const std::string &path) {
    const int count = file_count.load(std::memory_order_relaxed);
    if (count == most_files || path.size() > longest_path) return false;
    std::memcpy(files_to_remove[count], path.c_str(), path.size() + 1);
    file_count.store(count + 1, std::memory_order_release);
    return true;
}

void forget_removals() { file_count = 0; }

// The last file takes the place of the one forgotten; the ones from it on
// are hidden while it is rewritten, so that an ending never reads a path
// half copied.
void forget_removal(const std::string &path) {
    const int count = file_count.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
        if (path != files_to_remove[i]) continue;
        file_count.store(i, std::memory_order_release);
        if (i != count - 1) std::memcpy(files_to_remove[i], files_to_remove[count - 1], longest_path + 1);
        file_count.store(count - 1, std::memory_order_release);
        return;
    }
}

void end_on_interrupt(std::intptr_t child) { running_child = child; }

void hold_interrupts() { platform::hold_interrupts(); }
