// What the file routines need of the file system: the source opened for
// reading, and the target written beside its final place and put there only
// when complete. Declared here for every system; each system's folder
// beneath this one implements it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

// True when path, used as typed, names an existing file that is not a
// directory, following links: an empty path, a missing entry, a dangling link
// and a link to a folder fail.
[[nodiscard]] bool IsExistingFile(std::u16string_view path);

// For messages, in UTF-8: the full form of a path, a relative one resolved
// against the current folder; and the system's text for one of its error
// codes (errno, or GetLastError() on Windows), as the system gives it.
[[nodiscard]] std::string FullPathText(std::u16string_view path);
[[nodiscard]] std::string SystemErrorText(int code);

// Names the process's standard input as a source, or its standard output as
// a target, for the command-line tool's "-".
struct StandardStream {};

// A request to stop a run, made from any thread (a window's cancel button, its
// close box). The run ends with EAbort at its next step; a file layer that
// waits on a pipe, a terminal or a device (to open it, to read or to write)
// wakes up for it. Regular files are never waited on.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Asks the run to stop. From any thread; never fails.
    void Stop() noexcept;
    [[nodiscard]] bool Stopped() const noexcept;

    struct State;  // the system's own means of waking a wait

private:
    std::unique_ptr<State> state_;
    friend class SourceFile;
    friend class TargetFile;
};

// A file opened for reading, from its first byte to its end.
class SourceFile {
public:
    // stop, when given, must outlive the file; the target created for this
    // source waits on it too. Throws EFOpenError, EAbort.
    explicit SourceFile(std::u16string_view path, const StopSignal* stop = nullptr);
    explicit SourceFile(StandardStream, const StopSignal* stop = nullptr);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    // The size the system gives a regular file before it is read; none for a
    // pipe or a device, whose end shows only when reading reaches it.
    [[nodiscard]] std::optional<std::uint64_t> declaredSize() const noexcept;

    // Fills bytes from the source unless it ends first; returns how many came.
    // Throws EReadError, EAbort.
    [[nodiscard]] std::size_t read(std::span<std::uint8_t> bytes);

    // Throws EReadError when the file changed while it was being read.
    void checkUnchanged() const;

    struct State;

private:
    std::unique_ptr<State> state_;
    friend class TargetFile;
};

// The target folders that a run has swept already for what runs that died
// left there: each is swept once per run, not once per file. A run that dies
// meanwhile leaves its files to the next run's sweep.
class SweptFolders {
public:
    // True the first time a folder comes, named by the identity that the
    // system's file layer gives it. Never fails: without memory to remember
    // it, the folder is swept again.
    [[nodiscard]] bool firstTime(std::string_view folder) noexcept;

private:
    std::set<std::string> swept_;
};

// What becomes of a file at the target's name: replaced by the result, or
// kept, for a run asked never to replace one (the tool's --no-clobber).
enum class ExistingTarget {
    Replace,
    Keep,
};

// The file a routine writes. A regular file is written beside its place and
// put there by commit() once complete and on disk, so that until then an
// existing file keeps its content and a failure or an interruption leaves
// nothing behind. Anything else that exists under the name (a device, a pipe)
// is written into directly.
class TargetFile {
public:
    // Refuses, before anything is read, every target the result could not be
    // put in: the source itself, a directory, a read-only file, a folder that
    // is missing or closed to us. swept, when given, is the run's: the
    // folder is swept for leftovers only if it has not been yet. With
    // ExistingTarget::Keep, anything at the name, there now or made there
    // before commit() gives the result the name, is kept: ETargetExists.
    // Throws EFCreateError.
    TargetFile(std::u16string_view path, const SourceFile& source, SweptFolders* swept = nullptr,
               ExistingTarget existing = ExistingTarget::Replace);
    // Standard output, written into directly.
    explicit TargetFile(StandardStream, const StopSignal* stop = nullptr);
    // Discards the result unless it was committed.
    ~TargetFile();
    TargetFile(const TargetFile&) = delete;
    TargetFile& operator=(const TargetFile&) = delete;

    // Throws EWriteError, EAbort.
    void write(std::span<const std::uint8_t> bytes);

    // Flushes the result to disk and gives it the target's name. A stop
    // signal raised by then, the flush's time included, ends it with EAbort
    // instead, the target left as it was.
    // Throws EWriteError, EFCreateError (ETargetExists among them), EAbort.
    void commit();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// Makes every signal that would end the program and that it may handle
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT and the rest) remove a temporary file that
// a target under way has a name for, whichever thread it reaches, before the
// program ends as the signal asks; a file-size limit (SIGXFSZ) then fails the
// write instead of ending the program. Called once at start by a program that
// writes targets.
void RemoveTemporaryFilesOnInterrupt();
