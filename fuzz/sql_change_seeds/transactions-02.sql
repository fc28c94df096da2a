create table t (id integer, name varchar(20), primary key (id));
select id from t order by id;
commit
