#pragma once

// Standard library
#include <optional>
#include <utility>
#include <vector>

// Qt
#include <QString>
#include <QStringList>

// Where a record is kept, named by a URL everywhere (settings, command line):
//   sqlite:///absolute/path/file.sqlite
//   postgresql://user[:password]@host[:port]/database[?sslmode=require&...]
// A PostgreSQL URL may carry the documented libpq connection parameters that make sense for
// a record (sslmode, passfile, ...); any other is refused by name. Without a password in
// the URL, libpq finds one in PGPASSWORD, in ~/.pgpass or in the file named by passfile.
class DatabaseUrl {
public:
    enum class Kind { Sqlite, Postgresql };

    // An empty optional with `error` set when the text names no database we can use.
    static std::optional<DatabaseUrl> parse(const QString& text, QString* error = nullptr);
    static DatabaseUrl sqliteFile(const QString& absolutePath);

    Kind kind() const { return kind_; }
    QString path() const { return path_; } // SQLite file
    QString user() const { return user_; }
    QString password() const { return password_; }
    QString host() const { return host_; }
    int port() const { return port_; }
    QString database() const { return database_; }
    const std::vector<std::pair<QString, QString>>& parameters() const { return parameters_; }

    // The libpq parameters a URL may carry.
    static const QStringList& allowedParameters();

    // The same database with another password (empty: none in the URL).
    DatabaseUrl withPassword(const QString& password) const;

    // The URL as the operator writes it; the password is left out of the shown form.
    QString toString() const;
    QString toDisplayString() const;

    // The Qt SQL driver that reads it.
    QString driverName() const;

    friend bool operator==(const DatabaseUrl&, const DatabaseUrl&) = default;

private:
    Kind kind_ = Kind::Sqlite;
    QString path_;
    QString user_;
    QString password_;
    QString host_;
    int port_ = 5432;
    QString database_;
    std::vector<std::pair<QString, QString>> parameters_;
};
