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
create table people (
  id autoinc primary key,
  name varchar(20) not null,
  nick varchar(20) null,
  code varchar(5) unique,
  age integer default 18 minvalue 0 maxvalue 150,
  score float default 2 * 1.5,
  added datetime default now,
  note memo blobblocksize 512 blobcompressionmode 6 blobcompressionalgorithm zlib);
update people set note = 'a note compressed with zlib' where id = 1;
select note from people where id = 1;
create table bad (a int default 1 default 2)
