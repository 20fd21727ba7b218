#include "ui/Background.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMetaObject>
#include <exception>
#include <thread>

namespace platform {

void runInBackground(const std::function<void()>& work) {
    QEventLoop loop;
    std::exception_ptr failure;
    QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued: the loop quits once it runs, even when the work ends before it has started.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    QGuiApplication::restoreOverrideCursor();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace platform
