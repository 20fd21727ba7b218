#pragma once

// A period's figures read once for everyone: what a read found is kept under its key (the company,
// the page's kind and its period) with the period's version at the time (report::
// readPeriodVersion()), and answers every later request whose own version read, on its own
// user's connection, finds the same version. A request that comes while the read of its key and
// version is under way waits for it instead of reading again. What a page made of the figures
// (its content in a language) is kept beside them. Kept figures go after kMaxAge whatever the
// version says, and the oldest go when more than kMaxKeys keys are kept.
//
// One thread only: the site's.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace web {

template <class T>
class KeptFigures {
  public:
    static constexpr std::chrono::minutes kMaxAge{10};
    static constexpr int kMaxKeys = 64;

    struct Entry {
        QString version;
        std::shared_ptr<const T> figures;
        QElapsedTimer age;
        QHash<QString, QByteArray> pages;  // what pages made of them, by language and variant
    };

    // What is kept under `key` at `version`, young enough; nothing otherwise.
    Entry* find(const QString& key, const QString& version) {
        const auto found = entries_.find(key);
        if (found == entries_.end() || found->version != version || !found->figures ||
            found->age.hasExpired(std::chrono::milliseconds(kMaxAge).count()))
            return nullptr;
        return &*found;
    }

    // Whether a read of `key` at `version` is under way: then `waiter` gets its figures when it
    // ends (nothing when it failed: the waiter reads for itself). Otherwise the caller reads, and
    // tells finished() when done.
    bool wait(const QString& key, const QString& version, std::function<void(std::shared_ptr<const T>)> waiter) {
        Reading& reading = readings_[key + u'\x1f' + version];
        if (!reading.underWay) {
            reading.underWay = true;
            return false;
        }
        reading.waiters.push_back(std::move(waiter));
        return true;
    }

    // The read of `key` at `version` has ended with `figures` (nothing: it failed); kept when
    // `keep` says they may be. Those waiting get them.
    void finished(const QString& key, const QString& version, std::shared_ptr<const T> figures, bool keep) {
        if (figures && keep) {
            Entry& entry = entries_[key];
            entry.version = version;
            entry.figures = figures;
            entry.pages.clear();
            entry.age.start();
            forgetOldest();
        }
        const auto found = readings_.find(key + u'\x1f' + version);
        if (found == readings_.end()) return;
        const std::vector<std::function<void(std::shared_ptr<const T>)>> waiters = std::move(found->waiters);
        readings_.erase(found);
        for (const auto& waiter : waiters) waiter(figures);
    }

    int keys() const { return static_cast<int>(entries_.size()); }

  private:
    struct Reading {
        bool underWay = false;
        std::vector<std::function<void(std::shared_ptr<const T>)>> waiters;
    };

    void forgetOldest() {
        while (entries_.size() > kMaxKeys) {
            auto oldest = entries_.begin();
            for (auto it = entries_.begin(); it != entries_.end(); ++it)
                if (it->age.elapsed() > oldest->age.elapsed()) oldest = it;
            entries_.erase(oldest);
        }
    }

    QHash<QString, Entry> entries_;
    QHash<QString, Reading> readings_;
};

}  // namespace web
