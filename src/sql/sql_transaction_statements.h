// The statements that control a transaction on the query's database:
//   START TRANSACTION     COMMIT [words, FLUSH among them]     ROLLBACK
#pragma once

#include "sql/sql_command.h"

namespace rk {

class SqlStartTransaction : public SqlCommand {
public:
    using SqlCommand::SqlCommand;
    // Throws 30457 "Blank SQL command", 30458 "Token 'START' expected", 30459 at an early end and
    // 30460 "Token 'TRANSACTION' expected".
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;
};

class SqlCommit : public SqlCommand {
public:
    using SqlCommand::SqlCommand;
    // Throws 30461 "Blank SQL command" and 30462 "Token 'COMMIT' expected". The words after
    // COMMIT are read; FLUSH among them asks for the commit to reach the disk.
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;
    bool flush() const { return m_flush; }

private:
    bool m_flush = false;
};

class SqlRollback : public SqlCommand {
public:
    using SqlCommand::SqlCommand;
    // Throws 30463 "Blank SQL command" and 30464 "Token 'ROLLBACK' expected".
    void parse() override;
    void execute(bool needCursor, bool& readOnly) override;
};

}  // namespace rk
