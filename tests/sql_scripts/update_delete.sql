-- UPDATE and DELETE: which rows they change, values from the row itself, the row form.

-- ok 0
create table t (id integer, x integer, label varchar(20), primary key (id));
-- ok 0
create index by_x on t (x);
-- ok 8
insert into t values (1, 1, 'a'), (2, 3, 'b'), (3, 5, 'c'), (4, 6, 'd'), (5, 8, 'e'), (6, 10, 'f'),
  (7, 12, 'g'), (8, 20, 'h');

-- The scan goes along the index on x while x changes: every row is changed once.
-- ok 5
update t set x = x + 10 where x > 5;
-- rows
-- id | x
-- 1 | 1
-- 2 | 3
-- 3 | 5
-- 4 | 16
-- 5 | 18
-- 6 | 20
-- 7 | 22
-- 8 | 30
select id, x from t order by id;

-- Several columns, a qualified column, an alias, values computed from the row.
-- ok 3
update t u set u.label = upper(label) || id, t.x = x * 2 where id <= 3;
-- rows
-- id | x | label
-- 1 | 2 | A1
-- 2 | 6 | B2
-- 3 | 10 | C3
select id, x, label from t where id <= 3 order by id;
-- A filter on the column being changed: the rows it matched all change.
-- ok 5
update t set label = 'big' where label <> 'big' and x > 15;
-- ok 0
update t set label = 'none' where id > 100;

-- The row form takes its values from a subquery.
-- ok 0
create table labels (id integer, name varchar(20));
-- ok 2
insert into labels values (4, 'four'), (5, 'five');
-- ok 2
update t set (label) = (select name from labels where labels.id = t.id) where id in (4, 5);
-- rows
-- id | label
-- 4 | four
-- 5 | five
select id, label from t where id in (4, 5) order by id;

-- A change that breaks a key changes nothing.
-- error 30319
update t set id = 1 where id = 2;
-- error 30319
update t set id = id + 1 where id >= 6;
-- error 30115
update t set nosuch = 1;
-- error 30051
update t set x = 'abc' where id = 1;
-- rows
-- id | x | label
-- 1 | 2 | A1
-- 2 | 6 | B2
-- 3 | 10 | C3
-- 4 | 16 | four
-- 5 | 18 | five
-- 6 | 20 | big
-- 7 | 22 | big
-- 8 | 30 | big
select id, x, label from t order by id;

-- DELETE with a condition, with an alias, and of every row.
-- ok 2
delete from t where x > 20;
-- ok 1
delete from t d where d.id = 1;
-- ok 0
delete from t where id > 100;
-- rows
-- id
-- 2
-- 3
-- 4
-- 5
-- 6
select id from t order by id;
-- ok 5
delete from t;
-- rows
-- n
-- 0
select count(*) as n from t;

-- Parse errors.
-- error 30217
update set x = 1;
-- error 30220
update t x = 1;
-- error 30221
update t set x 1;
-- error 30222
update t set x = , label = 'a';
-- error 30223
update t set x = ;
-- error 30223
update t set;
-- error 30494
update t set (x label) = (select 1, 2);
-- error 30495
update t set (x, label) (select 1, 2);
-- error 20260
update t set x = 1 label = 2;
-- error 30184
delete t where x = 1;
