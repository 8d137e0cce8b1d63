#pragma once
// Only one copy of the program runs per user. Which copy runs is decided by an exclusive lock file
// (a lock left by a copy that died is taken over); the copy holding it listens on a local socket of
// the same name. Both are kept in a folder that only the user can use (folder()), so that no other
// user can make or hold them: copies of other users never meet, and none can keep this user's copy
// from starting. The guard is never off: when no such folder can be had, no copy runs. A later
// copy finds the lock taken, sends the restore request ("% R": Alt+Space, then R, the Restore
// command of a window's system menu), waits until the first copy has taken it (or a few seconds),
// and ends; restoreTaken() says whether the first copy answered. The first copy announces the
// request with restoreRequested(), on which the main window restores and raises itself
// (restoreWindow does that).
#include <QObject>
#include <QString>
#include <QStringList>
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

    // "zal-eko": the lock is "zal-eko.lock" and the socket "zal-eko" in folder(), which is the
    // user's alone, so the name needs no user's id (nor a login name from the environment).
    static QString defaultName();

    // Where the lock and the socket are kept, a folder only the user can use (the user's, not a
    // link, closed to the group and to others):
    // - the user's runtime folder (XDG_RUNTIME_DIR) when it is such a folder;
    // - otherwise "zal-eko-" and the user's id in the temporary folder, made for the user alone (a
    //   folder of the user's there that others could use is closed to them first);
    // - when that name is taken (by another user's folder, a link, a file) or the temporary folder
    //   cannot hold it, the same name in the user's cache folder ($XDG_CACHE_HOME, or .cache in the
    //   home folder), made and closed in the same way.
    // Empty when none of them can be had.
    static QString folder();
    // The folders folder() looks at, in its order (the runtime folder only when one is set).
    static QStringList places();

    // The lock file and the socket, in the folder chosen when the object was made, or when
    // tryBecomePrimary() last chose it (empty when there was no such folder).
    QString lockFileName() const;
    QString serverName() const;

    // True when this is the only copy: from now on it listens for later copies. False when another
    // copy runs: the restore request has been sent to it (and taken, or a few seconds have passed).
    // False too when the guard cannot work (lockUnavailable()): folder() is empty at this moment,
    // or the lock cannot be made in it. The folder is chosen, and checked, right before the lock
    // is made there. Calling it again after it returned true changes nothing and returns true.
    bool tryBecomePrimary();

    bool isPrimary() const;
    // After tryBecomePrimary() returned false: true when the running copy answered that it took
    // the restore request; false when it could not be reached or did not answer in time.
    bool restoreTaken() const { return restoreTaken_; }
    // After tryBecomePrimary() returned false: true when it was for want of a folder of the user's
    // alone, or of a lock in it; no other copy was asked anything.
    bool lockUnavailable() const { return lockUnavailable_; }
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
    bool lockUnavailable_ = false;
    bool restoreTaken_ = false;
    QLocalServer* server_ = nullptr;
};

} // namespace sys
