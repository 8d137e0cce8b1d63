// Starts exactly as the program does and ends the moment the main window is first painted: for
// timing the start-up from outside, by hand (the settings, the database and the one-copy folder
// are those of the environment it runs in, as for the program itself):
//   build/tools/first_paint
// It shows nothing else and asks nothing: give it a settings file that names the database and the
// current period.
#include "core/main_startup.h"
#include "core/mdi_menu.h"

#include <QApplication>
#include <QEvent>
#include <csignal>
#include <cstdlib>

namespace {
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && watched == MDIMenu::instance())
            std::_Exit(0);
        return false;
    }
};
} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication app(argc, argv);
    Biblio::setUpApplication();
    FirstPaint firstPaint;
    app.installEventFilter(&firstPaint);
    Biblio::Main();
    return app.exec();
}
