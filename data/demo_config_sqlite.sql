-- The demo configuration database on SQLite: the configuration tables the program reads and
-- the users and groups of a small law firm.
--
-- Build it with the sqlite3 shell or with the engine (one statement per ";"):
--     sqlite3 demo.db < data/demo_config_sqlite.sql
-- The counters table of GetNextNNumbers ("NextNumbers") is made by the SQLite driver itself
-- on first use; it is created here as well so that the schema is complete from the start.
--
-- Users log in with the program's own check (authentication mode 3): their passwords are
-- stored in the "aes:" form or the DES form, made with the installation's shipped cipher
-- values. An installation with its own values sets new passwords with the password change.
--   admin     Admin#2026      administrator            ("aes:" form)
--   mharlow   Brief$Case7     attorney                 ("aes:" form)
--   jokafor   Motion!Filed9   attorney                 (DES form)
--   tbennett  Docket&Day4     paralegal                ("aes:" form)

-- People and groups. Users have object_kind 1, groups 100; groups have no login.
CREATE TABLE Personnel (
  object_key INTEGER NOT NULL PRIMARY KEY,
  object_kind INTEGER DEFAULT 1 NOT NULL,
  login_name VARCHAR(64) UNIQUE,              -- lower case
  full_name VARCHAR(128),
  entity_key INTEGER,
  permissions_mask INTEGER DEFAULT 511,
  password VARCHAR(255),
  date_passwd_changed DATETIME,
  failed_attempts INTEGER DEFAULT 0,
  login_expires DATETIME,                     -- Null: never expires
  date_last_login DATETIME,                   -- Null: never inactive
  disabled CHAR(1) DEFAULT 'N'                -- 'Y': the account is disabled
);

CREATE TABLE RelationType (
  relation_type_key INTEGER NOT NULL PRIMARY KEY,
  relation_type_name VARCHAR(64),
  control VARCHAR(16)                         -- 'grp': membership of a group
);

CREATE TABLE Relation (
  relation_key INTEGER NOT NULL PRIMARY KEY,
  object1_key INTEGER NOT NULL,
  object1_kind INTEGER NOT NULL,
  object2_key INTEGER NOT NULL,
  object2_kind INTEGER NOT NULL,
  relation_type_key INTEGER NOT NULL REFERENCES RelationType (relation_type_key),
  sort_order INTEGER DEFAULT 0
);

-- Component metadata.
CREATE TABLE Property (
  property_key INTEGER NOT NULL PRIMARY KEY,
  property_name VARCHAR(64) NOT NULL
);

CREATE TABLE Component (
  component_key INTEGER NOT NULL PRIMARY KEY,
  component_name VARCHAR(128) NOT NULL,
  inherited_component_key INTEGER,            -- 0 or Null: no ancestor
  component_type_key INTEGER NOT NULL
);

CREATE TABLE ComponentRelation (
  component_relation_key INTEGER NOT NULL PRIMARY KEY,
  parent_component_key INTEGER NOT NULL,
  child_component_key INTEGER NOT NULL,
  object_key INTEGER DEFAULT 0,
  object_kind INTEGER DEFAULT 0,
  sort_order INTEGER DEFAULT 0
);

CREATE TABLE ComponentProperty (
  component_property_key INTEGER NOT NULL PRIMARY KEY,
  component_key INTEGER NOT NULL,
  property_key INTEGER NOT NULL,
  property_value TEXT,
  object_key INTEGER DEFAULT 0,
  object_kind INTEGER DEFAULT 0
);

CREATE TABLE PropertyIcon (
  icon_name VARCHAR(64) NOT NULL PRIMARY KEY,
  icon BLOB
);

CREATE TABLE propertyfont (
  font_name VARCHAR(64) NOT NULL PRIMARY KEY,
  windows_font_name VARCHAR(64),
  font_size INTEGER,
  bold CHAR(1) DEFAULT 'N',
  italic CHAR(1) DEFAULT 'N',
  underline CHAR(1) DEFAULT 'N',
  strikeout CHAR(1) DEFAULT 'N',
  color INTEGER DEFAULT 0
);

CREATE TABLE PropertyFile (
  file_name VARCHAR(128) NOT NULL PRIMARY KEY,
  file_checksum VARCHAR(32),
  file_blob BLOB,
  file_date DATETIME
);

CREATE TABLE PropertyScript (
  script_key INTEGER NOT NULL PRIMARY KEY,
  script_name VARCHAR(128) NOT NULL UNIQUE,
  script TEXT
);

CREATE TABLE QvVariableType (
  variable_type_key INTEGER NOT NULL PRIMARY KEY,
  name VARCHAR(128) NOT NULL UNIQUE,
  default_value_store VARCHAR(2000),
  is_encrypted CHAR(1) DEFAULT 'N',
  store_per_user CHAR(1) DEFAULT 'N',
  store_per_group CHAR(1) DEFAULT 'N',
  store_globally CHAR(1) DEFAULT 'Y',
  date_added DATETIME,
  added_by INTEGER
);

CREATE TABLE QvVariable (
  variable_key INTEGER NOT NULL PRIMARY KEY,
  personnel_key INTEGER,
  qvgroup_key INTEGER,
  variable_value_store VARCHAR(2000),
  variable_type_key INTEGER NOT NULL REFERENCES QvVariableType (variable_type_key),
  added_by INTEGER,
  updated_by INTEGER,
  date_added DATETIME,
  date_updated DATETIME
);

CREATE TABLE IF NOT EXISTS NextNumbers (
  FieldName VARCHAR(128) NOT NULL COLLATE NOCASE PRIMARY KEY,
  NextNum INTEGER NOT NULL
);

-- The firm.
INSERT INTO Personnel (object_key, object_kind, login_name, full_name, entity_key, password, date_passwd_changed)
  VALUES (1, 1, 'admin', 'Dana Whitfield', 1, 'aes:/CF4a71AOp2lptawmZ4DfA==', datetime('now', 'localtime'));
INSERT INTO Personnel (object_key, object_kind, login_name, full_name, entity_key, password, date_passwd_changed)
  VALUES (2, 1, 'mharlow', 'Miriam Harlow', 2, 'aes:rb+ocJKnY5YdDU1BbEchzA==', datetime('now', 'localtime'));
INSERT INTO Personnel (object_key, object_kind, login_name, full_name, entity_key, password, date_passwd_changed)
  VALUES (3, 1, 'jokafor', 'James Okafor', 3, '1EEC66FFF43D763C08B35395525D057D', datetime('now', 'localtime'));
INSERT INTO Personnel (object_key, object_kind, login_name, full_name, entity_key, password, date_passwd_changed)
  VALUES (4, 1, 'tbennett', 'Tessa Bennett', 4, 'aes:NShYNuX1KwmBMRD1NRPZDw==', datetime('now', 'localtime'));
INSERT INTO Personnel (object_key, object_kind, full_name) VALUES (101, 100, 'Administrators');
INSERT INTO Personnel (object_key, object_kind, full_name) VALUES (102, 100, 'Attorneys');
INSERT INTO Personnel (object_key, object_kind, full_name) VALUES (103, 100, 'Staff');

INSERT INTO RelationType (relation_type_key, relation_type_name, control) VALUES (1, 'Group member', 'grp');

INSERT INTO Relation (relation_key, object1_key, object1_kind, object2_key, object2_kind, relation_type_key)
  VALUES (1, 1, 1, 101, 100, 1);
INSERT INTO Relation (relation_key, object1_key, object1_kind, object2_key, object2_kind, relation_type_key)
  VALUES (2, 2, 1, 102, 100, 1);
INSERT INTO Relation (relation_key, object1_key, object1_kind, object2_key, object2_kind, relation_type_key)
  VALUES (3, 3, 1, 102, 100, 1);
INSERT INTO Relation (relation_key, object1_key, object1_kind, object2_key, object2_kind, relation_type_key)
  VALUES (4, 4, 1, 103, 100, 1);

-- The system component and its login policy.
INSERT INTO Component (component_key, component_name, inherited_component_key, component_type_key)
  VALUES (900000, 'System', 0, 1);
INSERT INTO Property (property_key, property_name) VALUES (9019, 'MaxFailedAttempts');
INSERT INTO Property (property_key, property_name) VALUES (9022, 'MaxDaysInactive');
INSERT INTO Property (property_key, property_name) VALUES (9030, 'GroupRelationTypeKey');
INSERT INTO Property (property_key, property_name) VALUES (9031, 'AdminGroupKey');
INSERT INTO Property (property_key, property_name) VALUES (9032, 'FirmName');
INSERT INTO ComponentProperty (component_property_key, component_key, property_key, property_value)
  VALUES (1, 900000, 9019, '5');
INSERT INTO ComponentProperty (component_property_key, component_key, property_key, property_value)
  VALUES (2, 900000, 9022, '30');
INSERT INTO ComponentProperty (component_property_key, component_key, property_key, property_value)
  VALUES (3, 900000, 9030, '1');
INSERT INTO ComponentProperty (component_property_key, component_key, property_key, property_value)
  VALUES (4, 900000, 9031, '101');
INSERT INTO ComponentProperty (component_property_key, component_key, property_key, property_value)
  VALUES (5, 900000, 9032, 'Whitfield Harlow LLP');

INSERT INTO propertyfont (font_name, windows_font_name, font_size, bold) VALUES ('FIND MODE FONT', 'DejaVu Sans', 9, 'Y');
