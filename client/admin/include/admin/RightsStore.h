// Reading and writing users, user groups and their rights in the setup
// database. Every write is one transaction: a group with its seven access
// tables, a user with its default schedule, is stored whole or not at all.
// A new row's key is the key its insert wrote. Typed texts reach filters as
// bound parameters only. Nothing here shows a message: the callers show the
// one their result names.
#pragma once

#include <admin/RightsRecords.h>

#include <db/afxdb.h>

#include <string>
#include <vector>

namespace admin {

enum class StoreResult {
    Stored,    // written and committed (or read)
    NotFound,  // the row the call works on is not there
    Failed,    // the database refused or could not be reached; nothing was written
};

// A test of a name against the rows that hold it.
enum class NameTest { Free, Used, Failed };

// Every Device row in table order, with its cameras by number and its
// model's name and counts. What is missing goes to gaps, when given, in
// device order: 301 for a device without Camera rows, 305 for one whose
// Model row is gone. false when the tables cannot be read.
bool ReadDeviceList(CDatabase& db, std::vector<tagDeviceCameraInfo>& devices, std::vector<UINT>* gaps = nullptr);

// Loads the UserGroup row of the id (and of the name, when name is not null)
// with its seven access lists; a row's FlagCount (DeviceKnown) comes from
// the device list. NotFound when no such group row exists.
StoreResult ReadUserGroup(CDatabase& db, int groupID, const char* name, const std::vector<tagDeviceCameraInfo>& devices,
                          tagUserGroupInfo& group);

// Adds the group (UserGroupID ignored; Note written empty) and one access
// row per node of its lists; on Stored, group.UserGroupID is the new key.
StoreResult InsertUserGroup(CDatabase& db, tagUserGroupInfo& group);

// Rewrites the group's row, deletes its access rows that no node names and
// writes every node (the row of its device, or a new row). NotFound when the
// group row is gone.
StoreResult UpdateUserGroup(CDatabase& db, tagUserGroupInfo& group);

// Deletes the group's rows of the seven access tables and its UserGroup row
// (id and name). NotFound when the UserGroup row is gone. Its users stay.
StoreResult DeleteUserGroup(CDatabase& db, int groupID, const char* name);

// Whether a UserGroup (User) row has the name and another id than exceptID
// (-1 when adding). Letter case counts as the database compares.
NameTest TestGroupName(CDatabase& db, const char* name, int exceptID);
NameTest TestUserName(CDatabase& db, const char* name, int exceptID);

// Whether the User row of the id and name (the UserGroup row of the id and
// name) exists: Stored when it does.
StoreResult FindUserRow(CDatabase& db, int userID, const char* name);
StoreResult FindGroupRow(CDatabase& db, int groupID, const char* name);

// The groups (UserGroupID and Name only) and the users (the group name
// resolved through the groups; Password the mask or empty), in table order.
bool ReadUserGroups(CDatabase& db, std::vector<tagUserGroupInfo>& groups);
bool ReadUsers(CDatabase& db, const std::vector<tagUserGroupInfo>& groups, std::vector<tagUserInfo>& users);
// The members of a group in table order.
bool ReadMembers(CDatabase& db, int groupID, std::vector<tagUserGroupMemberInfo>& members);

// The id of the first UserGroup row with the name; -1 when none, -2 when the
// database could not be read.
int FindGroupID(CDatabase& db, const char* name);

// Adds the user (its password stored as a salted hash, Note empty) with its
// default schedule: a WorkingHours row named scheduleName and one
// SubWorkingHours row per day 1 to 7 from 0:00 to 24:00. On Stored,
// user.UserID is the new key.
StoreResult InsertUser(CDatabase& db, tagUserInfo& user, const std::string& password, const char* scheduleName);

// Rewrites the user's names, description, group, telephone and e-mail;
// the password only when newPassword is not null (then as a salted hash);
// the Note is kept. NotFound when the row is gone.
StoreResult UpdateUser(CDatabase& db, const tagUserInfo& user, const std::string* newPassword);

// Deletes the User row of the id and name. NotFound when there is none.
StoreResult DeleteUser(CDatabase& db, int userID, const char* name);

// Checks a typed password against the user's stored one.
enum class PasswordCheck { Match, Mismatch, NotFound, Failed };
PasswordCheck CheckPassword(CDatabase& db, int userID, const std::string& typed);
// Stores a new password (as a salted hash) in the user's row.
StoreResult SetPassword(CDatabase& db, int userID, const std::string& password);

// Overwrites a typed secret in place, then empties it.
void WipeSecret(std::string& text);

}  // namespace admin
