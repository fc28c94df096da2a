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
insert into alltypes (c1, c2, c3, c4, c5, c6, c7, c8, c9)
  values ('ab', 'cd', 'string', 'varchar', 'varchar2', 'wc', 'fwc', 'wide', 'widevar');
update alltypes set c10 = -300, c11 = 300, c12 = -100, c13 = 100, c14 = -70000, c15 = 70000,
  c16 = 5000000000, c17 = -5000000000, c18 = 6000000000, c19 = 65535, c20 = 1, c21 = 255, c22 = 7,
  c23 = 4000000000, c24 = 3, c49 = 42, c50 = 9000000000;
update alltypes set c25 = 1.5, c26 = 0.25, c27 = -2.5, c28 = 3.75, c29 = true, c30 = false,
  c31 = true, c32 = false, c33 = 12.34, c34 = 5, c51 = 0.5, c52 = 2.25, c53 = 10;
update alltypes set c35 = cast('2024-02-29' as date), c36 = cast('13:45:10' as time),
  c37 = cast('2024-02-29 13:45:10' as datetime), c43 = 'a memo', c44 = 'a clob', c45 = 'fmt',
  c46 = 'wide memo', c47 = 'wide clob', c54 = 'some text';
select c1, c2, c3, c4, c5, c6, c7, c8, c9 from alltypes;
select c10, c11, c12, c13, c14, c15, c16, c17, c18, c19, c20, c21, c22, c23, c24, c49, c50 from alltypes;
select c25, c26, c27, c28, c29, c30, c31, c32, c33, c34, c51, c52, c53 from alltypes;
select c35, c36, c37, c43, c44, c45, c46, c47, c54 from alltypes;
insert into alltypes (c4) values ('longer than ten')
