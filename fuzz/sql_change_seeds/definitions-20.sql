create table films (title varchar(30) not null, year integer, category varchar(10), primary key (title));
rename table nosuch to other
