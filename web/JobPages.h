#pragma once

// The jobs from the browser, as pages: which jobs for which period, the one question before they
// run (the window asks before each job; the browser asks once, naming them all), and their
// progress while they run, which the page's script asks for again and again (progressJson()).

#include "web/Pages.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

namespace web {

// How a batch started from the browser goes, kept for its progress page.
struct BatchProgress {
    enum class State { Waiting, Running, Stored, Failed, Stopped, NotRun };
    struct Item {
        QString code;
        QString label;  // the job list's item: "W101_週出貨數量統計"
        State state = State::Waiting;
        qint64 rows = 0;  // figure rows added, once stored
        QString cause;    // why not, once failed or stopped
    };
    QString periodText;
    QString periodQuery;
    std::vector<Item> items;
    bool ended = false;
    QString endText;    // how it ended, once it has
    QString refusedBy;  // the batch that was running when it was refused
};

// The items of the job list that name a job, with their codes, in list order; `which` is "all" or
// one code: then the first item of that code only.
struct ChosenJobs {
    QStringList codes;
    QStringList labels;
};
ChosenJobs chooseJobs(const QStringList& items, const QString& which);

// The form: the period, the whole list or one of its jobs; sent with GET to the question.
QString jobsContent(const PeriodChoice& period, const QStringList& items, const QString& which);
// The one question: the jobs in their order and the period, each its own transaction with its run
// record; Run sends the form (POST, with the session's token).
QString confirmContent(const PeriodChoice& period, const ChosenJobs& jobs, const QString& which,
                       const QByteArray& csrf);
// The progress: the jobs and how each went, Stop while they run, the way back to the summary.
QString progressContent(const BatchProgress& progress, const QByteArray& csrf);
QJsonObject progressJson(const BatchProgress& progress);

QString stateText(BatchProgress::State state);

}  // namespace web
