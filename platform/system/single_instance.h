#pragma once
// Only one copy of the program runs per user. Which copy runs is decided by exclusive lock files
// (a lock left by a copy that died is taken over), one in every place that can hold one, each a
// folder that only the user can use (folders()), so that no other user can make or hold them:
// copies of other users never meet, and none can keep this user's copy from starting. A copy runs
// only when it holds the lock in every such place, taken always in one order (the runtime folder,
// the temporary folder, the cache folder); at the first lock it finds held by another copy, it lets
// go of those it took. The copy that runs listens on a local socket of the same name beside each of
// its locks. Copies started in different environments (one with a runtime folder, one without; one
// while another user held the program's name in the temporary folder, one after it was freed) still
// meet: every copy locks in the user's cache folder, which nobody else can take, and one order for
// all means that of copies started together exactly one runs. The guard is never off: when no place
// can hold a lock, no copy runs. A later copy sends the restore request ("% R": Alt+Space, then R,
// the Restore command of a window's system menu) through the socket beside the lock it was refused,
// waits until the first copy has taken it (or a few seconds), and ends; restoreTaken() says whether
// the first copy answered. While nobody listens there (the copy holding that lock may not listen
// yet, or may be refused further on and let go of it), it tries the locks again, for a few seconds. The first copy announces the request with restoreRequested(), on which
// the main window restores and raises itself (restoreWindow does that).
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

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

    // "zal-eko": the locks are "zal-eko.lock" and the sockets "zal-eko" in folders(), which are the
    // user's alone, so the name needs no user's id (nor a login name from the environment).
    static QString defaultName();

    // Where the locks and the sockets are kept, in their order: each folder that only the user can
    // use (the user's, not a link, closed to the group and to others) among
    // - the user's runtime folder, when XDG_RUNTIME_DIR names such a folder;
    // - "zal-eko-" and the user's id in the temporary folder, made for the user alone (a folder of
    //   the user's there that others could use is closed to them first); passed over when that name
    //   is taken (by another user's folder, a link, a file) or the temporary folder cannot hold it;
    // - the same name in the user's cache folder ($XDG_CACHE_HOME, or .cache in the home folder),
    //   made and closed in the same way: nobody else can make anything there.
    // Each is made ready as it is looked at. Empty when none of them can be had.
    static QStringList folders();
    // The first of folders(); empty when there is none.
    static QString folder();
    // The folders folders() looks at, in its order (the runtime folder only when one is set).
    static QStringList places();

    // The lock files and the sockets: those this copy holds and listens on once it runs; before,
    // those it would take, in the folders that could be had when the object was made; after a try
    // that was refused, those up to the folder whose lock was refused (empty when no folder could be
    // had). lockFileName() and serverName() are the first of them.
    QStringList lockFileNames() const;
    QStringList serverNames() const;
    QString lockFileName() const;
    QString serverName() const;

    // True when this is the only copy: it holds the lock in every place that can hold one, and from
    // now on listens for later copies. False when another copy runs: the restore request has been
    // sent to it (and taken, or a few seconds have passed). False too when the guard cannot work
    // (lockUnavailable()): no place can be had at this moment, or none can hold a lock. Each folder
    // is made ready, and checked, right before its lock is made. Calling it again after it returned
    // true changes nothing and returns true.
    bool tryBecomePrimary();

    bool isPrimary() const;
    // After tryBecomePrimary() returned false: true when the running copy answered that it took
    // the restore request; false when it could not be reached or did not answer in time.
    bool restoreTaken() const { return restoreTaken_; }
    // After tryBecomePrimary() returned false: true when it was for want of a folder of the user's
    // alone that can hold a lock; no other copy was asked anything.
    bool lockUnavailable() const { return lockUnavailable_; }
    QString name() const { return name_; }

    // Shows a window in its normal state when it is minimized, brings it to the front and gives it
    // the focus.
    static void restoreWindow(QWidget* window);

signals:
    // A later copy asked this one to restore its window.
    void restoreRequested();

private:
    enum class Taken { All, Refused, None };
    // Takes the lock in every folder that can hold one, in order, and keeps them all; or, at the
    // first held by another copy, lets go of those it took and names that folder in refused.
    Taken takeLocks(QString* refused);
    void listen();
    void acceptConnections(QLocalServer* server);

    QString name_;
    QStringList folders_;
    std::vector<std::unique_ptr<QLockFile>> locks_;
    bool lockUnavailable_ = false;
    bool restoreTaken_ = false;
    std::vector<QLocalServer*> servers_;
};

} // namespace sys
