-- START TRANSACTION, COMMIT [FLUSH] and ROLLBACK.

-- ok 0
create table t (id integer, name varchar(20), primary key (id));
-- ok 2
insert into t values (1, 'one'), (2, 'two');

-- A rolled-back transaction leaves nothing of its statements.
-- ok 0
start transaction;
-- ok 1
insert into t values (3, 'three');
-- ok 2
update t set name = upper(name) where id <= 2;
-- ok 1
delete from t where id = 1;
-- rows
-- id | name
-- 2 | TWO
-- 3 | three
select id, name from t order by id;
-- ok 0
rollback;
-- rows
-- id | name
-- 1 | one
-- 2 | two
select id, name from t order by id;

-- A committed one keeps them.
-- ok 0
start transaction;
-- ok 1
insert into t values (4, 'four');
-- ok 1
update t set name = 'TWO' where id = 2;
-- ok 0
commit;
-- ok 0
start transaction;
-- ok 1
delete from t where id = 1;
-- ok 0
commit flush;
-- rows
-- id | name
-- 2 | TWO
-- 4 | four
select id, name from t order by id;

-- An error inside a transaction: the program ends and the transaction with it.
-- ok 0
start transaction;
-- ok 1
insert into t values (5, 'five');
-- error 30319
insert into t values (2, 'again');
-- rows
-- id
-- 2
-- 4
select id from t order by id;

-- COMMIT and ROLLBACK without a transaction are refused.
-- error 20229
commit;
-- error 20229
rollback;
-- error 30460
start nothing;
