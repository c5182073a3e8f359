#pragma once

#include <sys/stat.h>

#include <QString>
#include <QStringList>
#include <atomic>

namespace kestrix {

// A file a program writes, by the one rule every written file keeps: a protected file (the
// database read, an input) is refused by identity through any name or link; a FIFO or a device
// is written into where the caller allows it and otherwise refused, never replaced; a regular
// file is replaced by a complete temporary file renamed over it in the folder of the link's
// final target (so a link stays a link and the file keeps its permission bits); where that
// folder cannot take a temporary file, the content is made elsewhere and written over the file
// in place once its new size is reserved, so a full disk leaves it as it was.
class WriteTarget {
public:
    enum class Kind { Missing, Regular, Folder, Special };
    // How begin() or commit() ended; with anything but Done, error() holds the errno.
    enum class Step {
        Done,
        Protected,
        Folder,
        Special,
        ReadOnly,
        Exists,
        Cancelled,
        Create,
        Open,
        Write
    };
    // What a caller allows beyond a regular file it may write: writing into a FIFO or a device
    // (the exports), replacing a file its user may not write (kestrix-pack's --force).
    struct Allow {
        bool intoSpecial = false;
        bool replaceReadOnly = false;
    };

    // `path` as named; its links are followed to the file they end at.
    explicit WriteTarget(QString path);
    // Removes a temporary file that was not committed.
    ~WriteTarget();
    WriteTarget(const WriteTarget&) = delete;
    WriteTarget& operator=(const WriteTarget&) = delete;

    Kind kind() const { return kind_; }
    // The file that is written: the final target of the links of the path named.
    const QString& finalPath() const { return final_; }
    // The first of `files` that is the target itself (same device and inode), or empty.
    QString protectedAmong(const QStringList& files) const;

    // Checks the target against `protectedFiles` and what `allow` says, and opens what the
    // content goes to: the special file itself (a FIFO's open waits for a reader until `cancel`
    // is set; without `cancel` a FIFO nobody reads fails with ENXIO), else a temporary file.
    // Step::Done when fd() is ready.
    Step begin(const QStringList& protectedFiles, Allow allow,
               const std::atomic<bool>* cancel = nullptr);
    // Where the content goes, open for writing; the file at contentPath() (empty for a special
    // file).
    int fd() const { return fd_; }
    const QString& contentPath() const { return content_; }
    // True when the content is written into the target itself (a FIFO or a device).
    bool intoSpecial() const { return kind_ == Kind::Special; }
    // True when the content is made elsewhere and written over the file at commit.
    bool inPlace() const { return inPlace_; }

    // Puts the complete content in place: renames it over the file (without `replace`, only
    // where no file is yet) or writes it over the file in place. Nothing for a special file.
    Step commit(bool replace = true);

    // The errno of the last step that failed.
    int error() const { return error_; }
    QString errorText() const;
    // The folder the temporary file goes to.
    QString folder() const;

private:
    Step fail(Step step, int error);
    Step openSpecial(const std::atomic<bool>* cancel);
    Step writeInPlace();

    QString path_;
    QString final_;
    Kind kind_ = Kind::Missing;
    struct stat st_ {};
    int fd_ = -1;
    QString content_;
    bool inPlace_ = false;
    int error_ = 0;
};

}  // namespace kestrix
