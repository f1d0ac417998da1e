#pragma once

#include <QString>

// Opening at login: the system's login-item service, for the main application only.
class LoginItems {
public:
    enum class Status { Enabled, RequiresApproval, NotRegistered, NotFound };
    virtual ~LoginItems() = default;
    virtual Status status() = 0;
    // False with a description in *error when the change failed.
    virtual bool registerMainApp(QString* error) = 0;
    virtual bool unregisterMainApp(QString* error) = 0;
};
