// Start-up to the first shown window: the main window (no databases to read) against a minimal
// Qt Widgets program that shows one empty window, each started as a fresh process many times,
// alternating, on the offscreen platform.
#include "Application.h"
#include "DM.h"
#include "Dialogs.h"
#include "MAIN.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class SilentDialogs : public platform::Dialogs {
  public:
    void showMessage(const QString&) override {}
    void warningIgnore(const QString&) override {}
    void messageBox(const QString&, const QString&) override {}
    void showFailure(const QString&) override {}
};

// Quits as soon as the window has been shown and painted once.
int showAndQuit(QApplication& app, QWidget& window) {
    window.show();
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}

int minimalChild(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(687, 530);
    return showAndQuit(app, window);
}

int formChild(int argc, char** argv) {
    platform::Application app(argc, argv);
    QTemporaryDir empty;
    settings::DeploymentSettings s;
    s.engine.engine = platform::Engine::Embedded;
    s.serverAddress = empty.path();
    s.systemCatalog = QStringLiteral("system");
    s.windowsDirectory = empty.path();
    FDM = new TFDM(&app, s);
    SilentDialogs dialogs;
    TForm1 window(dialogs);
    return showAndQuit(app, window);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], "--minimal-child") == 0) return minimalChild(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--form-child") == 0) return formChild(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    std::vector<double> minimal, form;
    auto time = [&](const char* mode) {
        QElapsedTimer timer;
        timer.start();
        const int rc = QProcess::execute(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(mode)});
        if (rc != 0) std::fprintf(stderr, "%s exited with %d\n", mode, rc);
        return timer.nsecsElapsed() / 1e6;
    };
    for (int i = 0; i < runs; ++i) {
        minimal.push_back(time("--minimal-child"));
        form.push_back(time("--form-child"));
    }
    const double m = median(minimal), f = median(form);
    std::printf("start-up to first shown window, median of %d runs each\n", runs);
    std::printf(
        "  minimal Qt Widgets window: %.1f ms\n  salesstats main window:    %.1f ms\n  ratio: %.2fx\n", m, f,
        f / m);
    return 0;
}
