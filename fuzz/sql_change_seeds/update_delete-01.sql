create table t (id integer, x integer, label varchar(20), primary key (id));
create index by_x on t (x);
insert into t values (1, 1, 'a'), (2, 3, 'b'), (3, 5, 'c'), (4, 6, 'd'), (5, 8, 'e'), (6, 10, 'f'),
  (7, 12, 'g'), (8, 20, 'h');
update t set x = x + 10 where x > 5;
select id, x from t order by id;
update t u set u.label = upper(label) || id, t.x = x * 2 where id <= 3;
select id, x, label from t where id <= 3 order by id;
update t set label = 'big' where label <> 'big' and x > 15;
update t set label = 'none' where id > 100;
create table names (id integer, name varchar(20));
insert into names values (4, 'four'), (5, 'five');
update t set (label) = (select name from names where names.id = t.id) where id in (4, 5);
select id, label from t where id in (4, 5) order by id;
update t set id = 1 where id = 2
