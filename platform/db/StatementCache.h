#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace platform {

// The prepared statements of one session, by their text, so that running the same text again
// skips preparing it. A session prepares a few dozen texts at most; should one ever prepare more,
// the cache starts afresh rather than grow without bound.
template <class Statement>
class StatementCache {
  public:
    static constexpr size_t kLimit = 64;

    // The statement for `text`, prepared by `prepare` when the cache does not hold it.
    Statement& get(const std::string& text, const std::function<std::unique_ptr<Statement>()>& prepare) {
        if (auto it = statements_.find(text); it != statements_.end()) return *it->second;
        std::unique_ptr<Statement> prepared = prepare();
        if (statements_.size() >= kLimit) statements_.clear();
        return *statements_.emplace(text, std::move(prepared)).first->second;
    }

    // Forgets one statement, e.g. after its run left it unusable.
    void forget(const std::string& text) { statements_.erase(text); }
    void clear() { statements_.clear(); }

  private:
    std::unordered_map<std::string, std::unique_ptr<Statement>> statements_;
};

}  // namespace platform
