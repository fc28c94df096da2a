create table t (id integer, x integer, label varchar(20), primary key (id));
create table names (id integer, name varchar(20));
select id, x, label from t order by id;
delete from t where x > 20;
delete from t d where d.id = 1;
delete from t where id > 100;
select id from t order by id;
delete from t;
select count(*) as count from t;
update set x = 1
