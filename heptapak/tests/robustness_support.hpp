// Shared by the fault tests and the random driving of Form1: file dialogs and message boxes
// answered by the test, and small file systems that a test can fill up or make read-only.
#pragma once

#include "user_dialogs.hpp"

#include <QString>
#include <QStringList>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

namespace heptapak::testing {

// Answers the file dialogs from queues the test fills, and keeps what the window said.
class ScriptedDialogs final : public UserDialogs {
public:
    std::optional<QString> AskOpenFileName(QWidget*, const QString&) override {
        ++openAsked;
        return Next(openAnswers);
    }
    std::optional<QString> AskSaveFileName(QWidget*, const QString&) override {
        ++saveAsked;
        return Next(saveAnswers);
    }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowWarning(QWidget*, const QString& text) override { warnings << text; }

    // A null QString answers by cancelling the dialog.
    std::deque<QString> openAnswers;
    std::deque<QString> saveAnswers;
    int openAsked = 0;
    int saveAsked = 0;
    QStringList errors;
    QStringList warnings;

private:
    // A dialog the test did not prepare is cancelled; the counts tell the test it was shown.
    static std::optional<QString> Next(std::deque<QString>& answers) {
        if (answers.empty()) return std::nullopt;
        const QString answer = answers.front();
        answers.pop_front();
        if (answer.isNull()) return std::nullopt;
        return answer;
    }
};

// Enters a mount namespace of this process's own, so that tests can mount without touching
// the machine's file systems. Call it first in main, before any thread exists. Gives why
// that is impossible here, or "" when it worked; later calls give the same answer.
inline const std::string& MountsUnavailable() {
    static const std::string reason = []() -> std::string {
        if (unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string("making / private: ") + std::strerror(errno);
        }
        return {};
    }();
    return reason;
}

// A tmpfs of a given size on an existing folder, unmounted again on destruction. Running as
// root does not stop a write into a folder without write permission; a read-only mount does.
class ScratchMount {
public:
    ScratchMount(const QString& folder, std::size_t sizeBytes) : folder_(folder.toStdString()) {
        const std::string options = "size=" + std::to_string(sizeBytes);
        if (!MountsUnavailable().empty()) {
            error_ = MountsUnavailable();
        } else if (mount("tmpfs", folder_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            error_ = "mounting a tmpfs: " + std::string(std::strerror(errno));
        } else {
            mounted_ = true;
        }
    }
    ~ScratchMount() {
        if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    const std::string& error() const { return error_; }
    bool MakeReadOnly() { return mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string folder_;
    std::string error_;
    bool mounted_ = false;
};

// Fills the file system that holds folder until it has no room left; false if it never fills.
bool FillUp(const QString& folder);

}  // namespace heptapak::testing
