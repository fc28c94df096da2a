create table t (id integer, name varchar(20), primary key (id));
start nothing
