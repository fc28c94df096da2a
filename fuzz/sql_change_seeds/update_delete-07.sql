create table t (id integer, x integer, label varchar(20), primary key (id));
create table names (id integer, name varchar(20));
update t set x 1
