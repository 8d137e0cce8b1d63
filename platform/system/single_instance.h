#pragma once
// Only one copy of the program runs per user. Which copy runs is decided by an exclusive lock file
// named after the user's id (a lock left by a copy that died is taken over); the copy holding it
// listens on a local socket of the same name. Both are kept in a folder that only the user can
// use (folder()), so that no other user can make or hold them: copies of other users never meet,
// and none can keep this user's copy from starting. A later copy finds the lock taken, sends the
// restore request ("% R": Alt+Space, then R, the Restore command of a window's system menu), waits
// until the first copy has taken it (or a few seconds), and ends; restoreTaken() says whether the
// first copy answered. The first copy announces the request with restoreRequested(), on which the main
// window restores and raises itself (restoreWindow does that).
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;
class QWidget;

namespace sys {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The bytes a later copy sends to the running one.
    static constexpr const char* kRestoreRequest = "% R";

    // name: the socket name; an empty name uses defaultName().
    explicit SingleInstance(const QString& name = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // "zal-eko-" followed by the user's numeric id: the same whatever the environment says the
    // login name is, and another for every user.
    static QString defaultName();

    // Where the lock and the socket are kept: the user's runtime folder (XDG_RUNTIME_DIR) when it
    // is one only the user can use, otherwise "zal-eko-" and the user's id in the temporary
    // folder, made for the user alone (a folder of the user's that others could use is closed to
    // them first). A folder of that name that is not the user's, or a link, is not used: empty
    // then, and the guard does not work (the program still runs).
    static QString folder();

    // The lock file and the socket, in folder() (empty when there is no such folder).
    QString lockFileName() const;
    QString serverName() const;

    // True when this is the only copy: from now on it listens for later copies. False when another
    // copy runs: the restore request has been sent to it (and taken, or a few seconds have passed).
    // Calling it again after it returned true changes nothing and returns true.
    bool tryBecomePrimary();

    bool isPrimary() const;
    // After tryBecomePrimary() returned false: true when the running copy answered that it took
    // the restore request; false when it could not be reached or did not answer in time.
    bool restoreTaken() const { return restoreTaken_; }
    QString name() const { return name_; }

    // Shows a window in its normal state when it is minimized, brings it to the front and gives it
    // the focus.
    static void restoreWindow(QWidget* window);

signals:
    // A later copy asked this one to restore its window.
    void restoreRequested();

private:
    void acceptConnections();
    // True when the running copy answered the restore request.
    bool askRunningCopy();

    QString name_;
    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    bool primaryWithoutLock_ = false;
    bool restoreTaken_ = false;
    QLocalServer* server_ = nullptr;
};

} // namespace sys
