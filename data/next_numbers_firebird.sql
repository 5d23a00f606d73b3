-- Key numbers for a Firebird database: the counters table and the procedure GetNextNNumbers.
--
-- Run it once on a new database, with isql or with the engine (statements end with the
-- terminator that SET TERM chose):
--     isql-fb -user SYSDBA -password ... host:/path/to/database.fdb -i data/next_numbers_firebird.sql
--
-- GetNextNNumbers (FieldName, KeyCount, NextNum) reserves KeyCount consecutive numbers for
-- FieldName (names compared without regard to case) and returns KeyCount and the first number
-- (NextNum); a name seen the first time starts at 1. NextNum as input is not read: it is there
-- so that the engine's callers bind the same three parameters by position as on every other
-- database. The counter row stays locked until the caller's transaction ends, so two
-- connections never get the same numbers; the second waits for the first, and when the first
-- changed the row it gets an update conflict, which the engine retries when it runs the call
-- in a transaction of its own. Run through the engine, the statements go with parameter
-- checking off (the body's ":name" are variables, not parameters).

CREATE TABLE NextNumbers (
  FieldName VARCHAR(128) NOT NULL PRIMARY KEY,  -- upper case
  NextNum INTEGER NOT NULL                      -- the next number to hand out
);

CREATE EXCEPTION GetNextNNumbersError 'GetNextNNumbers: bad request.';

SET TERM ^ ;

CREATE PROCEDURE GetNextNNumbers (FieldName VARCHAR(128), KeyCount INTEGER, NextNum INTEGER)
RETURNS (Out_KeyCount INTEGER, Out_NextNum INTEGER)
AS
DECLARE VARIABLE name VARCHAR(128);
BEGIN
  name = UPPER(TRIM(FieldName));
  IF (name = '' OR name IS NULL) THEN
    EXCEPTION GetNextNNumbersError 'GetNextNNumbers: FieldName is empty.';
  IF (KeyCount IS NULL OR KeyCount < 0) THEN
    EXCEPTION GetNextNNumbersError 'GetNextNNumbers: KeyCount is missing or negative.';
  UPDATE NextNumbers SET NextNum = NextNum + :KeyCount WHERE FieldName = :name
    RETURNING OLD.NextNum INTO :Out_NextNum;
  IF (ROW_COUNT = 0) THEN
  BEGIN
    INSERT INTO NextNumbers (FieldName, NextNum) VALUES (:name, 1 + :KeyCount);
    Out_NextNum = 1;
    -- Another connection made the row first: take the numbers after its own.
    WHEN GDSCODE unique_key_violation, GDSCODE no_dup DO
      UPDATE NextNumbers SET NextNum = NextNum + :KeyCount WHERE FieldName = :name
        RETURNING OLD.NextNum INTO :Out_NextNum;
  END
  Out_KeyCount = KeyCount;
  SUSPEND;
END^

SET TERM ; ^

COMMIT;
