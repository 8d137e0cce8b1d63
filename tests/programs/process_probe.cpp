// A small program the tests start as separate processes, to check what only real processes show:
//   process_probe instance NAME   prints "ready", waits for a line on its standard input, then
//                                 takes part in the single-instance race under NAME; the copy that
//                                 runs prints "primary" and its first lock file's path, the others
//                                 "secondary" and end ("unguarded" when no lock can be had). The
//                                 primary ends when its standard input closes or reads a line,
//                                 printing "requests N" (restore requests it took).
//   process_probe help-end FILE   opens the help window on FILE and ends the program the way the
//                                 fatal start-up paths do (End with code 3).
//   process_probe write FILE      tries to write a row of the marks' table of the database FILE,
//                                 waiting a moment at most for the file's locks, and prints
//                                 "written", "locked" (another process holds the file) or
//                                 "failed N" (the engine's code).
#include "platform/system/end.h"
#include "platform/system/help.h"
#include "platform/system/single_instance.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <sqlite3.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;

    if (args.at(1) == QLatin1String("instance")) {
        // Every copy is loaded before any of them starts, so that they really start together.
        std::printf("ready\n");
        std::fflush(stdout);
        char go[8];
        if (!std::fgets(go, sizeof go, stdin))
            return 2;
        sys::SingleInstance guard(args.at(2));
        if (!guard.tryBecomePrimary()) {
            std::printf(guard.lockUnavailable() ? "unguarded\n" : "secondary\n");
            std::fflush(stdout);
            return 0;
        }
        int requests = 0;
        QObject::connect(&guard, &sys::SingleInstance::restoreRequested, [&] { ++requests; });
        std::printf("primary\n%s\n", guard.lockFileName().toLocal8Bit().constData());
        std::fflush(stdout);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char buffer[64];
            (void)::read(STDIN_FILENO, buffer, sizeof buffer);
            input.setEnabled(false);
            std::printf("requests %d\n", requests);
            std::fflush(stdout);
            app.quit();
        });
        return app.exec();
    }

    if (args.at(1) == QLatin1String("help-end")) {
        sys::HelpViewer::instance().setHelpFile(args.at(2));
        sys::HelpViewer::instance().showContents();
        QTimer::singleShot(0, [] { sys::End(3); });
        return app.exec();
    }
    if (args.at(1) == QLatin1String("write")) {
        sqlite3* h = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(args.at(2)).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(h, 200);
            rc = sqlite3_exec(h, "INSERT OR REPLACE INTO zal_sistema (clave, valor) VALUES ('sonda', 'escrita')", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(h);
        if (rc == SQLITE_OK)
            std::printf("written\n");
        else if ((rc & 0xFF) == SQLITE_BUSY || (rc & 0xFF) == SQLITE_LOCKED)
            std::printf("locked\n");
        else
            std::printf("failed %d\n", rc);
        std::fflush(stdout);
        return 0;
    }
    return 2;
}
