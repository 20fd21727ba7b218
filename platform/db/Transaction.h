#pragma once

#include "db/Database.h"

namespace platform {

// A transaction on a connection for as long as this object lives: what the statements run in the
// meantime store is kept by commit(), and rolled back when the object goes without one. Its
// destructor never fails; a caller that wants to hear of a failed rollback calls rollback() itself.
class Transaction {
  public:
    // Begins the transaction, opening the connection if it is closed.
    explicit Transaction(Connection& connection) : connection_(connection) { connection_.beginTransaction(); }
    ~Transaction() {
        try {
            rollback();
        } catch (const Exception&) {
            // The connection gives the transaction up when it is closed or lost.
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit() {
        ended_ = true;
        connection_.commitTransaction();
    }
    // Rolls back what is still open, failing with the database's message; nothing after a commit.
    void rollback() {
        if (ended_) return;
        ended_ = true;
        if (connection_.inTransaction()) connection_.rollbackTransaction();
    }

  private:
    Connection& connection_;
    bool ended_ = false;
};

}  // namespace platform
