#include "tools/pack/archive_builder.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "core/archive/calculations.h"
#include "core/archive/zip_writer.h"
#include "core/errors.h"
#include "core/text/ascii_case.h"
#include "core/text/utf.h"
#include "tools/pack/input_file.h"

namespace vellum::pack {

namespace {

TZipEntryOptions EntryOptions(std::int64_t modifiedUnixSeconds, bool deflate) {
    TZipEntryOptions options;
    options.Deflate = deflate;
    ToDosDateTime(modifiedUnixSeconds, options.ModTime, options.ModDate);
    return options;
}

TPreparedZipEntry Prepare(const TArchiveInput& input, const std::string& password, bool deflate) {
    TInputFile file = ReadInputFile(input.Source);
    return PrepareZipEntry(input.EntryName, file.Bytes, password, EntryOptions(file.ModifiedUnixSeconds, deflate));
}

// Files up to this size are prepared whole in memory on the worker threads; larger ones are
// streamed into the archive block by block, so that memory does not grow with a file's size.
constexpr std::int64_t kStreamedEntrySize = 1 << 20;
// What the prepared entries waiting to be written may add up to (each entry is held about
// twice: its file's bytes, then the encrypted ones).
constexpr std::int64_t kPreparedBytesBudget = 32 << 20;

bool IsStreamed(const TArchiveInput& input) {
    return input.Size > kStreamedEntrySize;
}

void AddStreamedFile(TZipWriter& writer, const TArchiveInput& input, const std::string& password, bool deflate) {
    const TOpenInputFile file = OpenInputFile(input.Source);
    TDescriptorFileStream stream(file.File.Get(), "file \"" + PathToUtf8(input.Source) + "\"");
    const TZipEntryOptions options = EntryOptions(file.ModifiedUnixSeconds, deflate);
    try {
        writer.AddStreamed(input.EntryName, stream, static_cast<std::uint64_t>(file.Size), password, options);
    } catch (const EFileError&) {
        // The writer knows the entry's name; the user needs the file's.
        throw EFileError("Cannot read file \"" + PathToUtf8(input.Source) + "\": it changed while being packed");
    }
}

TArchiveInput InputFor(std::string entryName, const std::filesystem::path& source) {
    if (!std::filesystem::is_regular_file(source)) throw EFileError("\"" + PathToUtf8(source) + "\" is not a file");
    return {std::move(entryName), source, static_cast<std::int64_t>(std::filesystem::file_size(source))};
}

// The resolved target of a symbolic link that leads out of the given folders (directly or
// through further links); nothing for other files and for links that stay inside.
std::optional<std::filesystem::path> LinkTargetOutside(const std::filesystem::path& path,
                                                       const std::vector<std::filesystem::path>& roots) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error))) return std::nullopt;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    if (error) return std::nullopt;  // a loop: reading it fails later with the system's reason
    for (const std::filesystem::path& root : roots) {
        const std::filesystem::path inside = target.lexically_relative(root);
        if (!inside.empty() && *inside.begin() != "..") return std::nullopt;
    }
    return target;
}

// Entry names write '\' as '/', and the archive finds entries with A to Z folded and serves the
// first of several that match: a second such file would be packed but never read.
void RefuseCollidingNames(const std::vector<TArchiveInput>& inputs, const std::filesystem::path& projectDir) {
    std::map<std::string, const TArchiveInput*> seen;
    std::string collisions;
    for (const TArchiveInput& input : inputs) {
        const auto [first, added] = seen.emplace(FoldAsciiCase(input.EntryName), &input);
        if (added) continue;
        const auto shown = [&](const TArchiveInput& which) {
            return "'" + PathToUtf8(which.Source.lexically_relative(projectDir)) + "'";
        };
        collisions += "\n  " + shown(*first->second) + " and " + shown(input) + " both become the archive entry '" +
                      first->second->EntryName + "'";
    }
    if (!collisions.empty())
        throw EVellumError(
            "files whose names the archive cannot tell apart (it ignores the case of A to Z, and "
            "'\\' becomes '/'), so the app would only ever see the first:" +
            collisions + "\nrename one of each pair");
}

}  // namespace

TCollectedInputs CollectArchiveInputs(const std::filesystem::path& projectDir, const std::string& dirName,
                                      const std::optional<std::filesystem::path>& loader,
                                      const std::optional<std::filesystem::path>& installer) {
    TCollectedInputs collected;
    std::vector<TArchiveInput>& inputs = collected.Inputs;
    // The DirName folder is read wherever it leads, since the settings name it; links found in it
    // must stay within it or the project folder.
    const std::filesystem::path appDir = projectDir / PathFromUtf8(dirName);
    const std::vector<std::filesystem::path> roots = {std::filesystem::canonical(projectDir),
                                                      std::filesystem::canonical(appDir)};
    const auto leftOutLink = [&](const std::filesystem::path& path) {
        const auto target = LinkTargetOutside(path, roots);
        if (target)
            collected.Warnings.push_back("'" + PathToUtf8(path.lexically_relative(projectDir)) + "' is a link to '" +
                                         PathToUtf8(*target) +
                                         "', outside the project folder; it is left out of the archive");
        return target.has_value();
    };

    inputs.push_back(InputFor("vlm.ini", projectDir / "vlm.ini"));
    const std::filesystem::path pageScript = projectDir / "vlm-webviewjs";
    if (std::filesystem::is_regular_file(pageScript) && !leftOutLink(pageScript))
        inputs.push_back(InputFor("vlm-webviewjs", pageScript));
    if (loader) inputs.push_back(InputFor("WebView2LoaderWin64.dll", *loader));
    if (installer) inputs.push_back(InputFor("WebView2Installer.exe", *installer));

    std::vector<TArchiveInput> appFiles;
    for (const auto& item : std::filesystem::recursive_directory_iterator(appDir)) {
        if (item.is_symlink() && leftOutLink(item.path())) continue;
        if (!item.is_regular_file()) continue;
        std::string relative = PathToUtf8(item.path().lexically_relative(appDir));
        std::replace(relative.begin(), relative.end(), '\\', '/');
        appFiles.push_back({dirName + "/" + relative, item.path(), static_cast<std::int64_t>(item.file_size())});
    }
    std::sort(appFiles.begin(), appFiles.end(), [](const TArchiveInput& a, const TArchiveInput& b) {
        return std::tie(a.EntryName, a.Source) < std::tie(b.EntryName, b.Source);
    });
    inputs.insert(inputs.end(), std::make_move_iterator(appFiles.begin()), std::make_move_iterator(appFiles.end()));
    RefuseCollidingNames(inputs, projectDir);
    return collected;
}

void WriteArchive(const std::vector<TArchiveInput>& inputs, TStream& target, const TArchiveWriteOptions& options) {
    const std::string password = ArchivePassword();
    std::int64_t total = 0;
    for (const TArchiveInput& input : inputs) total += input.Size;

    // The writer is one of the threads: it prepares entries too, so N threads keep N cores
    // busy, and one thread packs without any handing over.
    const unsigned threads = std::max(1u, options.Threads != 0 ? options.Threads : std::thread::hardware_concurrency());
    // Entries taken but not yet written stay within this many (and within the budget above).
    const std::size_t window = std::size_t{threads} * 16;

    struct TSlot {
        std::optional<TPreparedZipEntry> Entry;
        std::exception_ptr Error;
        bool Ready() const { return Entry || Error; }
    };
    std::vector<TSlot> slots(inputs.size());
    std::mutex mutex;
    // Two conditions, each signalled only when someone waits on it: a wake-up crosses cores,
    // and one per entry for every thread was most of the work between them.
    std::condition_variable slotFilled;  // the writer waits for the entry whose turn it is
    std::condition_variable roomFreed;   // workers wait for the window or the budget
    bool writerWaiting = false;
    unsigned workersWaiting = 0;
    // Entries are taken in order; the ones from nextToWrite to nextToPrepare are taken and not
    // yet written. Large entries are skipped when taken: the writer streams them in turn.
    std::size_t nextToPrepare = 0;
    std::size_t nextToWrite = 0;
    std::int64_t preparedBytes = 0;  // of entries taken and not yet written
    bool stopping = false;

    // With the lock held: whether the next entry may be taken without passing the window or
    // the budget (a single entry always may, so that one larger than the budget still goes).
    const auto mayTakeNext = [&] {
        if (nextToPrepare >= inputs.size()) return false;
        if (nextToPrepare >= nextToWrite + window) return false;
        const std::int64_t size = IsStreamed(inputs[nextToPrepare]) ? 0 : inputs[nextToPrepare].Size;
        return preparedBytes == 0 || preparedBytes + size <= kPreparedBytesBudget;
    };
    // With the lock held: takes the next entry; false for a large one, which is only skipped.
    const auto take = [&](std::size_t& index) {
        index = nextToPrepare++;
        if (IsStreamed(inputs[index])) return false;
        preparedBytes += inputs[index].Size;
        return true;
    };
    const auto prepare = [&](std::size_t index) {
        TSlot result;
        try {
            result.Entry = Prepare(inputs[index], password, options.Deflate);
        } catch (...) {
            result.Error = std::current_exception();
        }
        return result;
    };
    // Prepares a taken entry into its slot, waking the writer when it waits for just that one.
    const auto prepareIntoSlot = [&](std::size_t index) {
        TSlot result = prepare(index);
        bool wakeWriter;
        {
            std::lock_guard lock(mutex);
            slots[index] = std::move(result);
            wakeWriter = writerWaiting && index == nextToWrite;
        }
        if (wakeWriter) slotFilled.notify_one();
    };

    auto worker = [&] {
        for (;;) {
            std::size_t index;
            {
                std::unique_lock lock(mutex);
                while (!stopping && nextToPrepare < inputs.size() && !mayTakeNext()) {
                    ++workersWaiting;
                    roomFreed.wait(lock);
                    --workersWaiting;
                }
                if (stopping || nextToPrepare >= inputs.size()) return;
                if (!take(index)) continue;
            }
            prepareIntoSlot(index);
        }
    };

    // With the lock held, once the writer has moved past an entry. Waiting workers are woken
    // once half the window and half the budget are free again, not for every entry written;
    // both hold at the latest when everything taken has been written, so no one waits for ever.
    const auto moveOn = [&](std::unique_lock<std::mutex>& lock, std::size_t index) {
        nextToWrite = index + 1;
        nextToPrepare = std::max(nextToPrepare, nextToWrite);
        if (!IsStreamed(inputs[index])) preparedBytes -= inputs[index].Size;
        const bool wake = workersWaiting > 0 && nextToPrepare <= nextToWrite + window / 2 &&
                          preparedBytes <= kPreparedBytesBudget / 2;
        lock.unlock();
        if (wake) roomFreed.notify_all();
    };

    // The entry whose turn it is: prepared here when no one has taken it yet; while a worker
    // prepares it, the writer prepares a later one if the window allows, and waits otherwise.
    const auto nextToWriteEntry = [&](std::size_t index) {
        std::unique_lock lock(mutex);
        for (;;) {
            if (slots[index].Ready()) {
                TSlot slot = std::move(slots[index]);
                moveOn(lock, index);
                return slot;
            }
            if (nextToPrepare == index) {
                std::size_t taken;
                take(taken);
                lock.unlock();
                TSlot slot = prepare(index);
                lock.lock();
                moveOn(lock, index);
                return slot;
            }
            if (mayTakeNext()) {
                std::size_t later;
                if (take(later)) {
                    lock.unlock();
                    prepareIntoSlot(later);
                    lock.lock();
                }
                continue;
            }
            writerWaiting = true;
            slotFilled.wait(lock);
            writerWaiting = false;
        }
    };

    std::vector<std::thread> pool;
    auto stopPool = [&] {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        roomFreed.notify_all();
        for (std::thread& thread : pool) thread.join();
    };

    try {
        // Started inside: when the system refuses a thread, the ones already running are
        // stopped and joined before the error goes on.
        for (unsigned i = 1; i < threads; ++i) pool.emplace_back(worker);
        TZipWriter writer(target);
        std::int64_t done = 0;
        for (std::size_t index = 0; index < inputs.size(); ++index) {
            if (IsStreamed(inputs[index])) {
                {
                    std::unique_lock lock(mutex);
                    moveOn(lock, index);
                }
                AddStreamedFile(writer, inputs[index], password, options.Deflate);
            } else {
                TSlot slot = nextToWriteEntry(index);
                if (slot.Error) std::rethrow_exception(slot.Error);
                writer.Add(*slot.Entry);
            }
            done += inputs[index].Size;
            if (options.OnProgress) options.OnProgress(done, total);
        }
        writer.Finish();
    } catch (...) {
        stopPool();
        throw;
    }
    stopPool();
}

}  // namespace vellum::pack
