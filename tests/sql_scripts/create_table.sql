-- CREATE TABLE: every type name, sizes, column attributes, autoincrement options, indexes.

-- ok 0
create table alltypes (
  c1 char(4), c2 fixedchar(4), c3 string(10), c4 varchar(10), c5 varchar2(10),
  c6 widechar(4), c7 fixedwidechar(4), c8 widestring(10), c9 widevarchar(10),
  c10 smallint, c11 signedint16, c12 shortint, c13 signedint8, c14 integer, c15 signedint32,
  c16 largeint, c17 int64, c18 signedint64, c19 word, c20 unsignedint16, c21 byte, c22 unsignedint8,
  c23 cardinal, c24 unsignedint32,
  c25 float, c26 single, c27 double, c28 extended, c29 logical, c30 boolean, c31 bool, c32 bit,
  c33 currency, c34 money, c35 date, c36 time, c37 datetime, c38 timestamp,
  c39 bytes(4), c40 varbytes(8), c41 blob, c42 graphic, c43 memo, c44 clob, c45 formattedmemo,
  c46 widememo, c47 wideclob, c48 guid,
  c49 int, c50 bigint, c51 real, c52 decimal, c53 numeric, c54 text);

-- ok 1
insert into alltypes (c1, c2, c3, c4, c5, c6, c7, c8, c9)
  values ('ab', 'cd', 'string', 'varchar', 'varchar2', 'wc', 'fwc', 'wide', 'widevar');

-- ok 1
update alltypes set c10 = -300, c11 = 300, c12 = -100, c13 = 100, c14 = -70000, c15 = 70000,
  c16 = 5000000000, c17 = -5000000000, c18 = 6000000000, c19 = 65535, c20 = 1, c21 = 255, c22 = 7,
  c23 = 4000000000, c24 = 3, c49 = 42, c50 = 9000000000;

-- ok 1
update alltypes set c25 = 1.5, c26 = 0.25, c27 = -2.5, c28 = 3.75, c29 = true, c30 = false,
  c31 = true, c32 = false, c33 = 12.34, c34 = 5, c51 = 0.5, c52 = 2.25, c53 = 10;

-- ok 1
update alltypes set c35 = cast('2024-02-29' as date), c36 = cast('13:45:10' as time),
  c37 = cast('2024-02-29 13:45:10' as datetime), c43 = 'a memo', c44 = 'a clob', c45 = 'fmt',
  c46 = 'wide memo', c47 = 'wide clob', c54 = 'some text';

-- rows
-- c1 | c2 | c3 | c4 | c5 | c6 | c7 | c8 | c9
-- ab | cd | string | varchar | varchar2 | wc | fwc | wide | widevar
select c1, c2, c3, c4, c5, c6, c7, c8, c9 from alltypes;

-- rows
-- c10 | c11 | c12 | c13 | c14 | c15 | c16 | c17 | c18 | c19 | c20 | c21 | c22 | c23 | c24 | c49 | c50
-- -300 | 300 | -100 | 100 | -70000 | 70000 | 5000000000 | -5000000000 | 6000000000 | 65535 | 1 | 255 | 7 | 4000000000 | 3 | 42 | 9000000000
select c10, c11, c12, c13, c14, c15, c16, c17, c18, c19, c20, c21, c22, c23, c24, c49, c50 from alltypes;

-- rows
-- c25 | c26 | c27 | c28 | c29 | c30 | c31 | c32 | c33 | c34 | c51 | c52 | c53
-- 1.5 | 0.25 | -2.5 | 3.75 | True | False | True | False | 12.34 | 5 | 0.5 | 2.25 | 10
select c25, c26, c27, c28, c29, c30, c31, c32, c33, c34, c51, c52, c53 from alltypes;

-- rows
-- c35 | c36 | c37 | c43 | c44 | c45 | c46 | c47 | c54
-- 2024-02-29 | 13:45:10 | 2024-02-29 13:45:10 | a memo | a clob | fmt | wide memo | wide clob | some text
select c35, c36, c37, c43, c44, c45, c46, c47, c54 from alltypes;

-- A text longer than its column is refused.
-- error 20056
insert into alltypes (c4) values ('longer than ten');

-- Sizes are required for text and byte types, and must be numbers.
-- error 30233
create table bad (a varchar);
-- error 30235
create table bad (a varchar(x));
-- error 30236
create table bad (a char(4 x));
-- error 30232
create table bad (a nosuchtype);
-- error 30227
create table bad (, a int);
-- error 30228
create table bad (a);
-- error 30229
create table bad (a int b int);
-- error 30226
create table bad a int;
-- error 30148
create;

-- Attributes: NOT NULL, NULL, DEFAULT (a value, an expression, NOW), limits, PRIMARY KEY, UNIQUE.
-- ok 0
create table people (
  id autoinc primary key,
  name varchar(20) not null,
  nick varchar(20) null,
  code varchar(5) unique,
  age integer default 18 minvalue 0 maxvalue 150,
  score float default 2 * 1.5,
  added datetime default now,
  note memo blobblocksize 512 blobcompressionmode 6 blobcompressionalgorithm zlib);

-- ok 2
insert into people (name, code) values ('Ann', 'a'), ('Bob', 'b');

-- rows
-- id | name | nick | code | age | score
-- 1 | Ann | NULL | a | 18 | 3
-- 2 | Bob | NULL | b | 18 | 3
select id, name, nick, code, age, score from people order by id;
-- rows
-- n
-- 2
select count(*) as n from people where added > '2020-01-01';

-- error 30026
insert into people (name) values (null);
-- error 30320
insert into people (name, code) values ('Cid', 'a');
-- error 30030
insert into people (name, age) values ('Old', 151);
-- error 30029
insert into people (name, age) values ('Neg', -1);
-- error 30319
insert into people (id, name) values (1, 'Dup');

-- A BLOB column with options keeps what is written in it.
-- ok 1
update people set note = 'a note compressed with zlib' where id = 1;
-- rows
-- n
-- 1
select count(*) as n from people where upper(note) = 'A NOTE COMPRESSED WITH ZLIB';
-- rows
-- note
-- a note compressed with zlib
select note from people where id = 1;

-- error 30299
create table bad (a int default 1 default 2);
-- error 2011
create table bad (a int not nothing);
-- error 30297
create table bad (a int default);

-- IF NOT EXISTS leaves an existing table; without it the name is refused.
-- ok 0
create table if not exists people (x int);
-- error 30247
create table people (x int);
-- rows
-- name
-- Ann
-- Bob
select name from people order by name;

-- Autoincrement columns: options inside the parentheses, with or without commas.
-- ok 0
create table counters (
  a autoinc(integer, increment 2, initialvalue 10),
  b autoinc(smallint increment 5 startvalue 100),
  c autoincinteger(increment 3, minvalue 1, maxvalue 7, cycled),
  d autoinclargeint(nominvalue nomaxvalue nocycled),
  e autoinc(shortint), f autoinc(largeint), g autoinc(byte), h autoinc(word), i autoinc(cardinal),
  j autoincshortint, k autoincsmallint, l autoincbyte, m autoincword, n autoinccardinal,
  label varchar(10));

-- ok 4
insert into counters (label) values ('one'), ('two'), ('three'), ('four');

-- rows
-- a | b | c | d | e | f | g | h | i | j | k | l | m | n | label
-- 10 | 100 | 3 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | 1 | one
-- 12 | 105 | 6 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | 2 | two
-- 14 | 110 | 1 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | 3 | three
-- 16 | 115 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | 4 | four
select * from counters order by a;

-- error 30295
create table bad (a autoinc(float));
-- error 30292
create table bad (a autoinc(increment x));
-- error 30292
create table bad (a autoinc(increment 'x'));
-- error 30059
create table bad (a autoinc(increment 2;

-- Named indexes and a named primary key among the columns.
-- ok 0
create table films (
  code varchar(10), title varchar(40), year integer,
  primary key pk_films (code),
  unique index by_title (title desc nocase),
  index by_year (year));

-- ok 2
insert into films values ('f1', 'Heat', 1995), ('f2', 'Ran', 1985);
-- error 30320
insert into films values ('f3', 'HEAT', 2001);
-- error 30319
insert into films values ('f1', 'Other', 2001);
-- error 30267
create table bad (a int, unique by_a (a));
-- rows
-- code | title | year
-- f2 | Ran | 1985
-- f1 | Heat | 1995
select * from films order by year;
